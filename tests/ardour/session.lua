-- Settings made through Ardour, saved, and read back after the session is
-- closed and loaded again. Arguments: session folder, "create" or "load", the
-- latency expected, then for "create" the settings as INDEX=VALUE (normalised).
-- "create" makes the session, applies the settings, saves, closes and loads it
-- in the same process; "load" opens the saved session in a fresh one.
local sv = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder, mode, latency = arg[1], arg[2], tonumber (arg[3])
assert (folder and (mode == "create" or mode == "load") and latency,
        "usage: session.lua SESSION_FOLDER create|load LATENCY [INDEX=VALUE...]")
local name = "reload"

sv.start_engine ()

local function emit_strip (kind, track, insert)
	sv.emit_values (kind, insert)
	sv.emit (kind .. " latency", sv.wait_for_latency (track, insert, latency, 5000))
end

local function create ()
	local session, track, insert = sv.new_session_with_strip (folder, name)
	for i = 4, #arg do
		local index, value = arg[i]:match ("^(%d+)=(.+)$")
		assert (index and tonumber (value), "bad setting " .. arg[i])
		assert (ARDOUR.LuaAPI.set_processor_param (insert, tonumber (index), tonumber (value)),
		        "Ardour refused parameter " .. index)
	end
	emit_strip ("set", track, insert)
	assert (session:save_state ("", false, false, false, false, false) == 0, "save_state failed")
	sv.emit ("saved")
end

local function reopened (kind)
	local session = load_session (folder, name)
	assert (session, "cannot load the session from " .. folder)
	emit_strip (kind, sv.strip_of (session))
end

if mode == "create" then
	create ()
	sv.close ()
	reopened ("reloaded")
else
	reopened ("reopened")
end
sv.close ()
sv.emit ("done")
