-- Wireshark dissector for vorlex reader frames, as `vorlex decode-trace --pcapng` writes them:
-- link type 147 (USER0), a 4-byte pseudo-header (direction, flags, port index), then one request
-- frame [len, adr, cmd, state, data, CRC] or answer frame [len, adr, status, data, CRC]. It names
-- the fields and checks the CRC as decode-trace does.
--   wireshark -X lua_script:tools/wireshark/vorlex.lua capture.pcapng
--   tshark -X lua_script:tools/wireshark/vorlex.lua -r capture.pcapng -T fields -e vorlex.cmd_name

local bits = bit32 or bit

local vorlex = Proto("vorlex", "vorlex reader frame")

local directions = { [0] = "sent to the reader", [1] = "received from the reader",
  [2] = "discarded before a request" }

local f = {
  direction = ProtoField.uint8("vorlex.direction", "Direction", base.DEC, directions),
  masked = ProtoField.bool("vorlex.masked", "Key bytes masked in the log"),
  incomplete = ProtoField.bool("vorlex.incomplete", "Answer cut short"),
  port = ProtoField.uint16("vorlex.port", "Port index", base.DEC),
  len = ProtoField.uint8("vorlex.len", "Length", base.HEX),
  adr = ProtoField.uint8("vorlex.adr", "Address", base.HEX),
  cmd = ProtoField.uint8("vorlex.cmd", "Command", base.HEX),
  cmd_name = ProtoField.string("vorlex.cmd_name", "Command name"),
  family = ProtoField.string("vorlex.family", "Family"),
  state = ProtoField.uint8("vorlex.state", "State", base.HEX),
  state_name = ProtoField.string("vorlex.state_name", "State name"),
  status = ProtoField.uint8("vorlex.status", "Status", base.HEX),
  status_name = ProtoField.string("vorlex.status_name", "Status name"),
  error_code = ProtoField.uint8("vorlex.error_code", "Card error code", base.HEX),
  data = ProtoField.bytes("vorlex.data", "Data", base.SPACE),
  crc = ProtoField.uint16("vorlex.crc", "CRC", base.HEX),
  crc_ok = ProtoField.bool("vorlex.crc_ok", "CRC good"),
  crc_expected = ProtoField.uint16("vorlex.crc_expected", "CRC expected", base.HEX),
}
vorlex.fields = {}
for _, field in pairs(f) do table.insert(vorlex.fields, field) end

local family_codes = { [0x10] = "ISO14443A", [0x1B] = "ISO14443B", [0x11] = "SRI", [0x20] = "ICODE UID",
                       [0x30] = "ISO18000-3 mode 3" }

local reader_control = {
  [0x00] = "reader information", [0x01] = "RF off", [0x02] = "RF on", [0x03] = "new address",
  [0x04] = "scan time", [0x05] = "ISO14443A mode", [0x06] = "ISO15693 mode", [0x07] = "LED pattern",
  [0x08] = "beeper pattern", [0x09] = "ISO14443B mode", [0x0A] = "ICODE UID mode", [0x0C] = "standby",
  [0x0D] = "ISO18000-3 mode 3",
}

local commands = {
  ["ISO15693"] = {
    [0x01] = "inventory", [0x02] = "stay quiet", [0x04] = "transparent", [0x20] = "read block",
    [0x21] = "write block", [0x22] = "lock block", [0x23] = "read blocks", [0x25] = "select",
    [0x26] = "reset to ready", [0x27] = "write AFI", [0x28] = "lock AFI", [0x29] = "write DSFID",
    [0x2A] = "lock DSFID", [0x2B] = "system information",
  },
  ["ISO14443A"] = {
    [0x41] = "request", [0x42] = "anticollision level 1", [0x43] = "select level 1",
    [0x44] = "authentication", [0x45] = "halt", [0x46] = "read", [0x47] = "write", [0x48] = "increment",
    [0x49] = "decrement", [0x4A] = "restore", [0x4B] = "transfer", [0x4C] = "load key",
    [0x4D] = "anticollision level 2", [0x4E] = "select level 2", [0x4F] = "anticollision level 3",
    [0x50] = "select level 3", [0x53] = "check write", [0x61] = "read E2", [0x62] = "write E2",
    [0x70] = "value", [0x71] = "anticollision", [0x72] = "authentication with a stored key",
    [0x73] = "authentication with a given key", [0x78] = "init value", [0x79] = "read value",
    [0x7A] = "Ultralight anticollision", [0x7B] = "Ultralight write", [0x89] = "transparent",
  },
  ["ISO14443B"] = {
    [0x81] = "request", [0x82] = "request", [0x83] = "anticollision", [0x84] = "anticollision",
    [0x85] = "select", [0x86] = "halt", [0x89] = "transparent",
  },
  ["SRI"] = {
    [0x01] = "initiate", [0x02] = "select", [0x03] = "completion", [0x04] = "read block",
    [0x05] = "write block", [0x08] = "get UID", [0x09] = "reset to inventory", [0x0A] = "16-slot call",
    [0x0B] = "slot marker",
  },
  ["ICODE UID"] = { [0x01] = "inventory", [0x02] = "write", [0x03] = "destroy" },
}

-- The family of a request: command 0 is reader control; the card families put their code in the
-- state byte; an ISO15693 request carries its caller's state there, so its command tells.
local function request_family(cmd, state)
  if cmd == 0x00 then return "reader control" end
  local code = family_codes[state]
  if code then return code end
  if commands["ISO15693"][cmd] then return "ISO15693" end
  return "unknown"
end

local function command_name(family, cmd)
  if family == "ISO18000-3 mode 3" then return "inventory" end
  local t = commands[family]
  return t and t[cmd] or nil
end

-- CRC-16 over the frame without its last two bytes, reflected polynomial 0x8408, start 0xFFFF;
-- sent low byte first.
local function crc16(tvb, from, n)
  local crc = 0xFFFF
  for i = from, from + n - 1 do
    crc = bits.bxor(crc, tvb(i, 1):uint())
    for _ = 1, 8 do
      if bits.band(crc, 1) ~= 0 then
        crc = bits.bxor(bits.rshift(crc, 1), 0x8408)
      else
        crc = bits.rshift(crc, 1)
      end
    end
  end
  return crc
end

local function status_name(status, code, family)
  if status == 0x00 then return "ok" end
  if status == 0x22 or status == 0x23 then return "more frames follow" end
  local name = family_codes[status]
  local what
  if name then
    what = name .. " card"
  elseif status == 0x0F and family == "ISO15693" then
    what = "ISO15693 tag"
  else
    return nil
  end
  if code == nil then return what .. " error" end
  return string.format("%s error, code %02X", what, code)
end

local last_request_family = "unknown"
local family_of_frame = {}

function vorlex.dissector(tvb, pinfo, tree)
  if tvb:len() < 4 then return 0 end
  pinfo.cols.protocol = "vorlex"
  local root = tree:add(vorlex, tvb(), "vorlex reader frame")
  local direction = tvb(0, 1):uint()
  local flags = tvb(1, 1):uint()
  root:add(f.direction, tvb(0, 1))
  root:add(f.masked, tvb(1, 1), bits.band(flags, 1) ~= 0)
  root:add(f.incomplete, tvb(1, 1), bits.band(flags, 2) ~= 0)
  root:add(f.port, tvb(2, 2))
  local frame = tvb(4):tvb()
  local n = frame:len()
  if n < 1 then return tvb:len() end
  root:add(f.len, frame(0, 1))
  if n >= 2 then root:add(f.adr, frame(1, 1)) end
  local info
  local family
  if direction == 2 then
    pinfo.cols.info = string.format("D %d bytes discarded before a request", n)
    root:add(f.data, frame(0, n))
    return tvb:len()
  end
  if bits.band(flags, 2) ~= 0 then
    pinfo.cols.info = string.format("R incomplete answer: %d of %d bytes", n, frame(0, 1):uint() + 1)
    root:add(f.data, frame(0, n))
    return tvb:len()
  end
  if direction == 0 then
    if n < 6 then
      pinfo.cols.info = "request too short"
      return tvb:len()
    end
    local cmd, state = frame(2, 1):uint(), frame(3, 1):uint()
    family = request_family(cmd, state)
    if not pinfo.visited then last_request_family = family end
    root:add(f.family, family)
    root:add(f.cmd, frame(2, 1))
    local name
    if family == "reader control" then
      name = "reader control"
      root:add(f.state, frame(3, 1))
      local sname = reader_control[state]
      if sname then root:add(f.state_name, sname) end
      info = "reader control: " .. (sname or string.format("state %02X", state))
    else
      name = command_name(family, cmd)
      if name then name = family .. " " .. name end
      root:add(f.state, frame(3, 1))
      if family_codes[state] then root:add(f.state_name, family_codes[state]) end
      info = name or string.format("command %02X", cmd)
    end
    if name then root:add(f.cmd_name, name) end
    if n > 6 then root:add(f.data, frame(4, n - 6)) end
  else
    if not pinfo.visited then family_of_frame[pinfo.number] = last_request_family end
    family = family_of_frame[pinfo.number] or "unknown"
    if n < 5 then
      pinfo.cols.info = "answer too short"
      return tvb:len()
    end
    local status = frame(2, 1):uint()
    local code = nil
    if n > 5 then code = frame(3, 1):uint() end
    root:add(f.status, frame(2, 1))
    local sname = status_name(status, code, family)
    if sname then root:add(f.status_name, sname) end
    if code and sname and sname:find("error") then root:add(f.error_code, frame(3, 1)) end
    if n > 5 then root:add(f.data, frame(3, n - 5)) end
    info = "status " .. (sname or string.format("%02X", status))
  end
  if bits.band(flags, 1) ~= 0 then
    info = info .. " (key bytes masked: CRC not checked)"
  else
    local stored = frame(n - 2, 1):uint() + frame(n - 1, 1):uint() * 256
    local expected = crc16(frame, 0, n - 2)
    root:add_le(f.crc, frame(n - 2, 2))
    root:add(f.crc_ok, frame(n - 2, 2), stored == expected)
    if stored ~= expected then
      root:add(f.crc_expected, frame(n - 2, 2), expected)
      info = info .. " [CRC bad]"
    end
  end
  pinfo.cols.info = (direction == 0 and "W " or "R ") .. info
  return tvb:len()
end

local encap = wtap_encaps or wtap
DissectorTable.get("wtap_encap"):add(encap.USER0, vorlex)
