-- A saved session for the GUI colour test: track "Strip" coloured navy and
-- track "Green" coloured pure green, each with the plug-in as first insert.
-- Arguments: session folder.
local sv = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder = assert (arg[1], "usage: gui_colour_session.lua SESSION_FOLDER")

sv.start_engine ()

local function create ()
	local session, track = sv.new_session_with_strip (folder, "gui")
	track:presentation_info_ptr ():set_color (0x343477ff)
	local tracks = session:new_audio_track (2, 2, nil, 1, "Green", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	assert (tracks:size () == 1, "no second track")
	local green = tracks:front ()
	green:presentation_info_ptr ():set_color (0x00c000ff)
	local insert = ARDOUR.LuaAPI.new_plugin (session, "Sol Vane", ARDOUR.PluginType.VST3, "")
	assert (not insert:isnil (), "Ardour cannot instantiate Sol Vane")
	assert (green:add_processor_by_index (insert, 0, nil, true) == 0, "the insert was refused")
	assert (session:save_state ("", false, false, false, false, false) == 0, "save_state failed")
end
create ()
sv.close ()
sv.emit ("done")
