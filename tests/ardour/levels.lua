-- Levels on the track before and after the plug-in while the Dummy backend's
-- inputs play a sine: at the defaults, with master out lowered, bypassed in
-- Ardour, and enabled again. Arguments: session folder, the master out
-- parameter's index and normalised value, the host bypass parameter's index.
local sv = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder, master, master_value, bypass = arg[1], tonumber (arg[2]), tonumber (arg[3]), tonumber (arg[4])
assert (folder and master and master_value and bypass, "usage: levels.lua SESSION_FOLDER MASTER_INDEX VALUE BYPASS_INDEX")

sv.start_engine ("Sine Wave")

local function run ()
	local _, track, insert = sv.new_session_with_strip (folder, "levels")
	local pi = insert:to_insert ()
	-- The stopped transport runs the track on its input only when asked to.
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

	-- The highest peak over half a second, once gains have settled. The meter
	-- sits at the track's input (before the plug-in) or pre-fader (after it).
	local function level (kind, point)
		track:set_meter_point (point)
		sv.sleep_ms (300)
		local meter = track:peak_meter ()
		meter:reset_max ()
		sv.sleep_ms (500)
		sv.emit ("level", kind, sv.num (meter:meter_level (0, ARDOUR.MeterType.MeterMaxPeak)),
		         sv.num (meter:meter_level (1, ARDOUR.MeterType.MeterMaxPeak)))
	end

	level ("input", ARDOUR.MeterPoint.MeterInput)
	level ("defaults", ARDOUR.MeterPoint.MeterPreFader)
	assert (ARDOUR.LuaAPI.set_processor_param (insert, master, master_value), "Ardour refused master out")
	level ("master out", ARDOUR.MeterPoint.MeterPreFader)
	pi:enable (false)
	level ("bypassed", ARDOUR.MeterPoint.MeterPreFader)
	sv.emit ("bypass", tostring (pi:enabled ()), tostring (pi:active ()), sv.num (ARDOUR.LuaAPI.get_processor_param (insert, bypass)))
	pi:enable (true)
	level ("enabled again", ARDOUR.MeterPoint.MeterPreFader)
end
run ()
sv.close ()
sv.emit ("done")
