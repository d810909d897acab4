-- The plug-in's parameters as Ardour describes them, and its latency with
-- oversampling off, on and off again. Arguments: session folder, the
-- oversampling parameter's index, the latency expected with it on.
local sv = dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local folder, oversampling, on_latency = arg[1], tonumber (arg[2]), tonumber (arg[3])
assert (folder and oversampling and on_latency, "usage: parameters.lua SESSION_FOLDER OVERSAMPLING_INDEX LATENCY")

sv.start_engine ()

local function run ()
	local _, track, insert = sv.new_session_with_strip (folder, "parameters")
	local plugin = insert:to_insert ():plugin (0)
	sv.emit ("count", plugin:parameter_count ())
	for i = 0, plugin:parameter_count () - 1 do
		local _, refs = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
		local d = refs[2]
		sv.emit ("parameter", i, plugin:parameter_label (i), tostring (plugin:parameter_is_input (i)),
		         sv.num (d.lower), sv.num (d.upper), sv.num (d.normal), tostring (d.toggled), sv.num (d.step),
		         sv.num (ARDOUR.LuaAPI.get_processor_param (insert, i)))
	end

	for _, step in ipairs ({ { "off", 0, 0 }, { "on", 1, on_latency }, { "off again", 0, 0 } }) do
		ARDOUR.LuaAPI.set_processor_param (insert, oversampling, step[2])
		local insert_latency, route_latency = sv.wait_for_latency (track, insert, step[3], 5000)
		sv.emit ("latency", step[1], insert_latency, route_latency)
	end
end
run ()
sv.close ()
sv.emit ("done")
