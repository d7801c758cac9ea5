-- ardour7-lua: reopens a session saved by release 1.60, before parameter names were
-- corrected ("Compressor Thresold", "Master REv 3"), and lists every plug-in lane that
-- holds points: "ZCSAVED id=<parameter> name=<name> state=<AutoState> points=<when:value ...>".
-- Environment: ZC_SESSION_DIR, ZC_SESSION_NAME.
local s = load_session(os.getenv("ZC_SESSION_DIR"), os.getenv("ZC_SESSION_NAME"))
if not s then
  print("ZCSAVED FATAL the session does not load")
  os.exit(3)
end
local route = s:route_by_name("T1")
local proc = (route and not route:isnil()) and route:nth_plugin(0) or nil
if not proc or proc:isnil() then
  print("ZCSAVED FATAL no plug-in on track T1")
  os.exit(3)
end
local auto = proc:to_automatable()
for param in auto:all_automatable_params():iter() do
  local ac = auto:automation_control(param, false)
  local points = {}
  for e in ac:alist():events():iter() do points[#points + 1] = string.format("%d:%.2f", e.when:samples(), e.value) end
  if #points > 0 then
    print(string.format("ZCSAVED id=%d name=%s state=%d points=%s", param:id(), ac:name(), ac:automation_state(),
      table.concat(points, " ")))
  end
end
close_session()
print("ZCSAVED END")
