-- Shared by the scripts the Ardour host tests run with ardour7-lua. Results
-- go to stdout as tab-separated records "SV", kind, fields..., apart from
-- Ardour's own chatter (names and categories may hold "|").
local sv = {}

function sv.emit (...)
	local fields = { "SV" }
	for i = 1, select ("#", ...) do
		fields[#fields + 1] = tostring (select (i, ...))
	end
	print (table.concat (fields, "\t"))
	io.stdout:flush ()
end

-- Full precision, so that the test compares what Ardour holds, not a rounding.
function sv.num (x)
	return string.format ("%.17g", x)
end

function sv.sleep_ms (ms)
	ARDOUR.LuaAPI.usleep (ms * 1000)
end

-- The Dummy backend: no sound card, and its inputs can play a test signal.
function sv.start_engine (device)
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (backend, "Ardour has no Dummy backend")
	backend:set_device_name (device or "Silence")
	backend:set_sample_rate (48000)
	backend:set_buffer_size (256)
	assert (AudioEngine:start (false) == 0, "the Dummy engine did not start")
end

-- A new session with one stereo track that has the plug-in as its first insert.
function sv.new_session_with_strip (folder, name)
	local session = create_session (folder, name, 48000)
	assert (session, "cannot create a session in " .. folder)
	local tracks = session:new_audio_track (2, 2, nil, 1, "Strip", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	assert (tracks:size () == 1, "no stereo track")
	local track = tracks:front ()
	local insert = ARDOUR.LuaAPI.new_plugin (session, "Sol Vane", ARDOUR.PluginType.VST3, "")
	assert (not insert:isnil (), "Ardour cannot instantiate Sol Vane")
	assert (track:add_processor_by_index (insert, 0, nil, true) == 0, "the insert was refused")
	return session, track, insert
end

-- The track and insert of a session made by new_session_with_strip.
function sv.strip_of (session)
	local track = session:route_by_name ("Strip")
	assert (not track:isnil (), "the session has no track \"Strip\"")
	local insert = track:nth_plugin (0)
	assert (not insert:isnil (), "the track has no plug-in")
	assert (insert:name () == "Sol Vane", "the track's plug-in is " .. insert:name ())
	return track, insert
end

-- Latency changes reach Ardour asynchronously (restartComponent, then the
-- route's recomputation): waits until insert and route report `wanted`,
-- and gives back what they report then.
function sv.wait_for_latency (track, insert, wanted, timeout_ms)
	local waited = 0
	while waited < timeout_ms do
		if insert:to_insert ():signal_latency () == wanted and track:signal_latency () == wanted then
			break
		end
		sv.sleep_ms (20)
		waited = waited + 20
	end
	return insert:to_insert ():signal_latency (), track:signal_latency ()
end

function sv.emit_values (kind, insert)
	local plugin = insert:to_insert ():plugin (0)
	for i = 0, plugin:parameter_count () - 1 do
		sv.emit (kind, i, sv.num (ARDOUR.LuaAPI.get_processor_param (insert, i)))
	end
end

-- Ardour 7.3 crashes or hangs in close_session or the next load while Lua
-- still holds references into the session, so callers keep them in locals of
-- a function that has returned, and everything is collected first.
function sv.close ()
	collectgarbage ()
	collectgarbage ()
	close_session ()
end

return sv
