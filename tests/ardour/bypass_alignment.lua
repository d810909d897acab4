-- The strip's track and a track without the plug-in, fed the same impulses
-- from the Dummy backend's inputs and summed on the master bus: the master's
-- peak with oversampling on, the insert active and then bypassed in Ardour.
-- Arguments: session folder, the oversampling parameter's index.
local sv = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder, oversampling = arg[1], tonumber (arg[2])
assert (folder and oversampling, "usage: bypass_alignment.lua SESSION_FOLDER OVERSAMPLING_INDEX")

sv.start_engine ("Impulses")

local function run ()
	local session, track, insert = sv.new_session_with_strip (folder, "alignment")
	local direct = session:new_audio_track (2, 2, nil, 1, "Direct", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	-- New tracks take the next free inputs; each Dummy input has its own generator.
	for i = 0, 1 do
		local from, to = track:input ():nth (i), direct:input ():nth (i)
		to:disconnect_all ()
		for c = 1, 16 do
			local name = "system:capture_" .. c
			if from:connected_to (name) then
				assert (to:connect (name) == 0, "cannot connect " .. name)
			end
		end
	end
	for _, t in ipairs ({ track, direct }) do
		t:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	end

	local master = session:master_out ()
	local function level (kind)
		sv.sleep_ms (400)
		local meter = master:peak_meter ()
		meter:reset_max ()
		sv.sleep_ms (500)
		sv.emit ("level", kind, sv.num (meter:meter_level (0, ARDOUR.MeterType.MeterMaxPeak)),
		         insert:to_insert ():signal_latency ())
	end

	ARDOUR.LuaAPI.set_processor_param (insert, oversampling, 1)
	sv.sleep_ms (500)
	level ("active")
	insert:to_insert ():enable (false)
	level ("bypassed")
end
run ()
sv.close ()
sv.emit ("done")
