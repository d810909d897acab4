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
	local record = plugin:save_preset (name)
	sv.emit ("saved", tostring (record.valid), record.uri, record.label)

	assert (ARDOUR.LuaAPI.set_processor_param (insert, index, changed), "Ardour refused the parameter")
	sv.emit ("changed", sv.num (ARDOUR.LuaAPI.get_processor_param (insert, index)))

	local found = plugin:preset_by_label (name)
	assert (found, "Ardour does not list the preset")
	sv.emit ("loading")
	sv.emit ("loaded", tostring (plugin:load_preset (found)))
	sv.emit ("value", sv.num (ARDOUR.LuaAPI.get_processor_param (insert, index)))
	-- What Ardour holds a little later, once deferred notices had their chance.
	sv.sleep_ms (500)
	sv.emit ("settled", sv.num (ARDOUR.LuaAPI.get_processor_param (insert, index)))
end
run ()
sv.close ()
sv.emit ("done")
