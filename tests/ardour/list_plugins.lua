-- What Ardour's plug-in list holds for VST3 plug-ins. Arguments: a folder
-- for the session (list_plugins needs one).
local sv = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder = assert (arg[1], "usage: list_plugins.lua SESSION_FOLDER")

sv.start_engine ()
local session = create_session (folder, "plugins", 48000)
assert (session, "cannot create a session in " .. folder)
session = nil

local function list ()
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if ARDOUR.PluginType.name (p.type) == "VST3" then
			sv.emit ("plugin", p.name, p.creator, p.category, p.unique_id, p.path,
			         p.n_inputs:n_audio (), p.n_outputs:n_audio (), tostring (p:is_instrument ()))
		end
	end
end
list ()
sv.close ()
sv.emit ("done")
