-- A user preset saved through Ardour, a value changed, and the preset loaded
-- back. Arguments: session folder, the parameter's index, the value saved in
-- the preset and the value set after it (both normalised).
local sv = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder, index, saved, changed = arg[1], tonumber (arg[2]), tonumber (arg[3]), tonumber (arg[4])
assert (folder and index and saved and changed, "usage: preset.lua SESSION_FOLDER INDEX SAVED CHANGED")
local name = "Sol Vane test preset"

sv.start_engine ()

local function run ()
	local _, _, insert = sv.new_session_with_strip (folder, "preset")
	local plugin = insert:to_insert ():plugin (0)
	assert (ARDOUR.LuaAPI.set_processor_param (insert, index, saved), "Ardour refused the parameter")
	-- Ardour hands the value to the processor in its next cycles; the preset
	-- holds the processor's state.
	sv.sleep_ms (500)
	local record = plugin:save_preset (name)
	sv.emit ("saved", tostring (record.valid), record.uri, record.label)

	assert (ARDOUR.LuaAPI.set_processor_param (insert, index, changed), "Ardour refused the parameter")
	-- Again: a load before that would be overtaken by Ardour's own change.
	sv.sleep_ms (500)
	sv.emit ("changed", sv.num (ARDOUR.LuaAPI.get_processor_param (insert, index)))

	local found = plugin:preset_by_label (name)
	assert (found, "Ardour does not list the preset")
	sv.emit ("loading")
	sv.emit ("loaded", tostring (plugin:load_preset (found)))
	-- The plug-in tells Ardour of the new values once load_preset has
	-- returned; Ardour's own value follows then.
	local waited = 0
	while math.abs (ARDOUR.LuaAPI.get_processor_param (insert, index) - saved) > 1e-6 and waited < 5000 do
		sv.sleep_ms (20)
		waited = waited + 20
	end
	sv.emit ("value", sv.num (ARDOUR.LuaAPI.get_processor_param (insert, index)), waited)
end
run ()
sv.close ()
sv.emit ("done")
