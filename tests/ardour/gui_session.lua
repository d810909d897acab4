-- A saved session with the strip for Ardour's GUI to open. Arguments: session
-- folder. The track gets a grey colour, so that nothing red but the plug-in's
-- insert shows in its mixer strip.
local sv = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder = assert (arg[1], "usage: gui_session.lua SESSION_FOLDER")

sv.start_engine ()

local function create ()
	local session, track = sv.new_session_with_strip (folder, "gui")
	track:presentation_info_ptr ():set_color (0x606060ff)
	assert (session:save_state ("", false, false, false, false, false) == 0, "save_state failed")
end
create ()
sv.close ()
sv.emit ("done")
