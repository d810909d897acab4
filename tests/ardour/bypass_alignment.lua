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
	local function peak ()
		sv.sleep_ms (300)
		local meter = master:peak_meter ()
		meter:reset_max ()
		sv.sleep_ms (500)
		return meter:meter_level (0, ARDOUR.MeterType.MeterMaxPeak)
	end
	-- Ardour realigns the tracks on its own time after a latency change, so
	-- a level counts once two readings in a row agree.
	local function settled ()
		local last = peak ()
		for _ = 1, 8 do
			local now = peak ()
			if math.abs (now - last) < 0.1 then
				return now
			end
			last = now
		end
		return last
	end

	ARDOUR.LuaAPI.set_processor_param (insert, oversampling, 1)
	sv.wait_for_latency (track, insert, 38, 5000)
	-- Active, bypassed and active again: a pass in which Ardour moved the
	-- tracks' alignment between the two active readings is read again.
	local active, bypassed, active_latency, bypassed_latency
	for _ = 1, 3 do
		active = settled ()
		active_latency = insert:to_insert ():signal_latency ()
		insert:to_insert ():enable (false)
		bypassed = settled ()
		bypassed_latency = insert:to_insert ():signal_latency ()
		insert:to_insert ():enable (true)
		local again = settled ()
		if math.abs (again - active) < 0.1 then
			break
		end
	end
	sv.emit ("level", "active", sv.num (active), active_latency)
	sv.emit ("level", "bypassed", sv.num (bypassed), bypassed_latency)
end
run ()
sv.close ()
sv.emit ("done")
