-- Wireshark dissector for the datagrams of dravik (the ZOLT protocol, docs/protocol.md).
--
-- Install: copy this file to ~/.local/lib/wireshark/plugins/ (or run tshark with
-- -X lua_script:dravik.lua). Datagrams on UDP port 8989 (a preference) are decoded, and
-- on any other port every UDP datagram that starts with "ZOLT".
--
-- A datagram that dravik would drop (too short, wrong magic, a size field that disagrees
-- with the datagram's length, a record shorter than its fixed part) is flagged with the
-- expert info dravik.malformed; what can be read of it is still shown.

local dravik = Proto("dravik", "dravik LAN messenger (ZOLT)")

local HEADER_SIZE = 8
local MAX_DATAGRAM = 4096
local INIT_NAME_SIZE = 32
local INIT_PAYLOAD_SIZE = 288
local COMMAND_FIXED_SIZE = 12
local CAPABILITIES_SIZE = 6
local DEFAULT_PORT = 8989

local CAPABILITIES = 0x444B0001
local CHAT_LINE = 0x444B0002

local TYPE = { INIT = 0, BYE = 1, PING = 2, STATUS = 3, MESSAGE = 4, COMMAND = 5 }
local type_names = {
    [0] = "INIT", [1] = "BYE", [2] = "PING", [3] = "STATUS", [4] = "MESSAGE", [5] = "COMMAND",
}
local status_names = { [1] = "available", [2] = "away", [3] = "busy" }
local kind_names = { [0] = "query", [1] = "response" }
local command_names = { [CAPABILITIES] = "capabilities", [CHAT_LINE] = "chat line" }

local f = {
    magic = ProtoField.string("dravik.magic", "Magic"),
    flags = ProtoField.uint8("dravik.flags", "Flags", base.HEX),
    flag_all = ProtoField.bool("dravik.flags.all", "To all", 8, nil, 0x80),
    flag_crp = ProtoField.bool("dravik.flags.crp", "Encrypted (reserved, never set)", 8, nil,
        0x40),
    type = ProtoField.uint8("dravik.type", "Type", base.DEC, type_names),
    size = ProtoField.int16("dravik.size", "Size", base.DEC),
    payload = ProtoField.bytes("dravik.payload", "Payload"),

    init_name = ProtoField.string("dravik.init.name", "Name"),
    init_reserved = ProtoField.bytes("dravik.init.reserved", "Reserved (key)"),

    status_type = ProtoField.uint8("dravik.status.type", "Status", base.DEC, status_names),
    status_description = ProtoField.string("dravik.status.description", "Description"),

    message_text = ProtoField.string("dravik.message.text", "Text"),

    command_id = ProtoField.uint32("dravik.command.id", "Id", base.HEX),
    command_kind = ProtoField.uint8("dravik.command.kind", "Kind", base.DEC, kind_names, 0x01),
    command_code = ProtoField.uint8("dravik.command.code", "Return code", base.DEC, nil, 0x0E),
    command_priority = ProtoField.uint8("dravik.command.priority", "Priority", base.DEC, nil,
        0xF0),
    command_reserved = ProtoField.bytes("dravik.command.reserved", "Reserved"),
    command_command = ProtoField.uint32("dravik.command.command", "Command", base.HEX,
        command_names),
    command_name = ProtoField.string("dravik.command.name", "Record"),
    command_data = ProtoField.bytes("dravik.command.data", "Data"),
    caps_version = ProtoField.uint16("dravik.command.caps.version", "Record version", base.DEC),
    caps_features = ProtoField.uint32("dravik.command.caps.features", "Features", base.HEX),
    caps_receipts = ProtoField.bool("dravik.command.caps.receipts", "Chat lines with receipts",
        32, nil, 0x00000001),
    command_text = ProtoField.string("dravik.command.text", "Chat line text"),
}
dravik.fields = {
    f.magic, f.flags, f.flag_all, f.flag_crp, f.type, f.size, f.payload,
    f.init_name, f.init_reserved, f.status_type, f.status_description, f.message_text,
    f.command_id, f.command_kind, f.command_code, f.command_priority, f.command_reserved,
    f.command_command, f.command_name, f.command_data, f.caps_version, f.caps_features,
    f.caps_receipts, f.command_text,
}

local e = {
    malformed = ProtoExpert.new("dravik.malformed", "Malformed dravik datagram",
        expert.group.MALFORMED, expert.severity.ERROR),
    unknown_type = ProtoExpert.new("dravik.unknown_type", "Unknown datagram type",
        expert.group.UNDECODED, expert.severity.WARN),
    short_record = ProtoExpert.new("dravik.short_record",
        "Shorter than the record's usual size", expert.group.PROTOCOL, expert.severity.NOTE),
}
dravik.experts = { e.malformed, e.unknown_type, e.short_record }

dravik.prefs.port = Pref.uint("UDP port", DEFAULT_PORT, "The UDP port of the dravik network")

-- The bytes of range as UTF-8 text ("" for none); with stop_at_nul, up to the first zero.
local function text_of(buf, offset, length, stop_at_nul)
    if length <= 0 then
        return ""
    end
    local range = buf(offset, length)
    if stop_at_nul then
        return range:stringz(ENC_UTF_8)
    end
    return range:string(ENC_UTF_8)
end

-- Adds a text field over length bytes at offset; an empty one has no bytes to point at.
local function add_text(tree, field, buf, offset, length, stop_at_nul)
    local value = text_of(buf, offset, length, stop_at_nul)
    if length > 0 then
        tree:add(field, buf(offset, length), value)
    else
        tree:add(field, value):set_generated()
    end
    return value
end

local function malformed(tree, pinfo, why)
    tree:add_proto_expert_info(e.malformed, why)
    pinfo.cols.info:append(" [malformed: " .. why .. "]")
end

local function quoted(text)
    return '"' .. text .. '"'
end

local function dissect_init(buf, pinfo, tree, offset, length)
    local name = add_text(tree, f.init_name, buf, offset, math.min(length, INIT_NAME_SIZE), true)
    if length > INIT_NAME_SIZE then
        tree:add(f.init_reserved, buf(offset + INIT_NAME_SIZE, length - INIT_NAME_SIZE))
    end
    if length < INIT_PAYLOAD_SIZE then
        tree:add_proto_expert_info(e.short_record,
            "INIT payload of " .. length .. " bytes, not " .. INIT_PAYLOAD_SIZE)
    end
    pinfo.cols.info:append(" name=" .. quoted(name))
end

local function dissect_status(buf, pinfo, tree, offset, length)
    if length < 1 then
        malformed(tree, pinfo, "STATUS without its type byte")
        return
    end
    tree:add(f.status_type, buf(offset, 1))
    local value = buf(offset, 1):uint()
    local description = add_text(tree, f.status_description, buf, offset + 1, length - 1)
    pinfo.cols.info:append(" " .. (status_names[value] or ("status " .. value)))
    if description ~= "" then
        pinfo.cols.info:append(" " .. quoted(description))
    end
end

local function dissect_message(buf, pinfo, tree, offset, length)
    local text = add_text(tree, f.message_text, buf, offset, length)
    pinfo.cols.info:append(" " .. quoted(text))
end

local function dissect_capabilities(buf, tree, offset, length)
    if length < CAPABILITIES_SIZE then
        tree:add_proto_expert_info(e.short_record,
            "Capability record of " .. length .. " bytes offers nothing")
        return
    end
    tree:add_le(f.caps_version, buf(offset, 2))
    local features = buf(offset + 2, 4)
    tree:add_le(f.caps_features, features)
    tree:add_le(f.caps_receipts, features)
end

-- The record a command carries, in words: what the info column and dravik.command.name say.
local function record_name(command, kind)
    if command == CAPABILITIES then
        return kind == 0 and "capability query" or "capability response"
    elseif command == CHAT_LINE then
        if kind == 1 then
            return "chat-line receipt"
        end
        return "chat line"
    end
    return "other"
end

local function dissect_command(buf, pinfo, tree, offset, length)
    if length < COMMAND_FIXED_SIZE then
        malformed(tree, pinfo, "COMMAND shorter than its " .. COMMAND_FIXED_SIZE ..
            "-byte fixed part")
        return
    end
    local id = buf(offset, 4):le_uint()
    local bits = buf(offset + 4, 1)
    local kind = bit32.band(bits:uint(), 0x01)
    local command = buf(offset + 8, 4):le_uint()
    local data_offset = offset + COMMAND_FIXED_SIZE
    local data_length = length - COMMAND_FIXED_SIZE
    local name = record_name(command, kind)

    tree:add_le(f.command_id, buf(offset, 4))
    tree:add(f.command_kind, bits)
    tree:add(f.command_code, bits)
    tree:add(f.command_priority, bits)
    tree:add(f.command_reserved, buf(offset + 5, 3))
    tree:add_le(f.command_command, buf(offset + 8, 4))
    tree:add(f.command_name, name):set_generated()
    if data_length > 0 then
        local data = buf(data_offset, data_length)
        local data_tree = tree:add(f.command_data, data)
        if command == CAPABILITIES then
            dissect_capabilities(buf, data_tree, data_offset, data_length)
        elseif command == CHAT_LINE and kind == 0 then
            add_text(data_tree, f.command_text, buf, data_offset, data_length)
        end
    elseif command == CAPABILITIES then
        dissect_capabilities(buf, tree, data_offset, 0)
    end

    pinfo.cols.info:append(string.format(" %s id=0x%08x", name, id))
    if name == "other" then
        pinfo.cols.info:append(string.format(" command=0x%08x %s", command, kind_names[kind]))
    end
end

local payload_dissectors = {
    [TYPE.INIT] = dissect_init,
    [TYPE.STATUS] = dissect_status,
    [TYPE.MESSAGE] = dissect_message,
    [TYPE.COMMAND] = dissect_command,
}

local function dissect(buf, pinfo, tree)
    local length = buf:len()
    pinfo.cols.protocol = "DRAVIK"
    pinfo.cols.info:set("")
    local root = tree:add(dravik, buf(0, length))

    if length < HEADER_SIZE then
        pinfo.cols.info:set("Datagram of " .. length .. " bytes")
        malformed(root, pinfo, "shorter than the " .. HEADER_SIZE .. "-byte header")
        return length
    end
    root:add(f.magic, buf(0, 4))
    if buf(0, 4):string() ~= "ZOLT" then
        pinfo.cols.info:set("Datagram without the ZOLT magic")
        malformed(root, pinfo, "no ZOLT magic")
        return length
    end
    local flag_range = buf(4, 1)
    local flags_item = root:add(f.flags, flag_range)
    flags_item:add(f.flag_all, flag_range)
    flags_item:add(f.flag_crp, flag_range)
    root:add(f.type, buf(5, 1))
    root:add_le(f.size, buf(6, 2))

    local type_value = buf(5, 1):uint()
    local type_name = type_names[type_value] or ("TYPE-" .. type_value)
    local to_all = bit32.band(flag_range:uint(), 0x80) ~= 0
    pinfo.cols.info:set(type_name .. (to_all and " to all" or ""))
    root:append_text(", " .. type_name)

    local size = buf(6, 2):le_int()
    if size ~= length then
        malformed(root, pinfo, "size field says " .. size .. " bytes, the datagram has " .. length)
        return length
    end
    if length > MAX_DATAGRAM then
        malformed(root, pinfo, "longer than the " .. MAX_DATAGRAM .. " bytes receivers read")
        return length
    end

    local payload_length = length - HEADER_SIZE
    local dissect_payload = payload_dissectors[type_value]
    if dissect_payload then
        dissect_payload(buf, pinfo, root, HEADER_SIZE, payload_length)
    elseif type_names[type_value] == nil then
        root:add_proto_expert_info(e.unknown_type, "Unknown datagram type " .. type_value)
        if payload_length > 0 then
            root:add(f.payload, buf(HEADER_SIZE, payload_length))
        end
    elseif payload_length > 0 then
        root:add(f.payload, buf(HEADER_SIZE, payload_length))
    end
    return length
end

local function heuristic(buf, pinfo, tree)
    if buf:len() < 4 or buf(0, 4):string() ~= "ZOLT" then
        return false
    end
    dissect(buf, pinfo, tree)
    return true
end

dravik.dissector = dissect

local registered_port = nil

local function register_port()
    local udp = DissectorTable.get("udp.port")
    if registered_port then
        udp:remove(registered_port, dravik)
    end
    registered_port = dravik.prefs.port
    udp:add(registered_port, dravik)
end

function dravik.prefs_changed()
    if registered_port ~= dravik.prefs.port then
        register_port()
    end
end

register_port()
dravik:register_heuristic("udp", heuristic)
