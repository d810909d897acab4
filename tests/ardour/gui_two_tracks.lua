-- A saved session with two tracks, "Vocal Lead" and "Bass DI", each with the
-- plug-in as its first insert, for Ardour's GUI to open. Arguments: session
-- folder. Grey tracks, so that nothing red but the inserts shows.
local sv = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder = assert (arg[1], "usage: gui_two_tracks.lua SESSION_FOLDER")

sv.start_engine ()

local function create ()
	local session = create_session (folder, "gui", 48000)
	assert (session, "cannot create a session in " .. folder)
	for _, name in ipairs ({ "Vocal Lead", "Bass DI" }) do
		local tracks = session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
		assert (tracks:size () == 1, "no stereo track")
		local track = tracks:front ()
		local insert = ARDOUR.LuaAPI.new_plugin (session, "Sol Vane", ARDOUR.PluginType.VST3, "")
		assert (not insert:isnil (), "Ardour cannot instantiate Sol Vane")
		assert (track:add_processor_by_index (insert, 0, nil, true) == 0, "the insert was refused")
		track:presentation_info_ptr ():set_color (0x606060ff)
	end
	assert (session:save_state ("", false, false, false, false, false) == 0, "save_state failed")
end
create ()
sv.close ()
sv.emit ("done")
