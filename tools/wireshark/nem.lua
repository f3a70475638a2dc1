-- Wireshark dissector for NEM, the UDP protocol over which a server publishes up to four
-- game-controller slots. Decodes the 16-byte header (with the CRC-32 checked), both requests,
-- both replies, the port-information record and every field of a pad-data report (each bit of
-- both button bytes apart), and marks malformed messages with expert info.
--
-- Install for one user:  cp nem.lua ~/.local/lib/wireshark/plugins/
-- Or for one run:        tshark -X lua_script:nem.lua -r capture.pcap

local nem = Proto("nem", "NEM Controller Protocol")

local PORT = 26760
local HEADER_SIZE = 16
local TYPE_PORT_INFO = 0x100001
local TYPE_PAD_DATA = 0x100002

local message_types = { [TYPE_PORT_INFO] = "Port information", [TYPE_PAD_DATA] = "Pad data" }
local request_modes = { [0] = "All controllers", [1] = "By slot", [2] = "By MAC" }
local slot_states = { [0] = "Disconnected", [1] = "Reserved", [2] = "Connected" }
local device_models = { [0] = "None", [1] = "DS3", [2] = "DS4", [3] = "Generic" }
local connection_types = { [0] = "None", [1] = "USB", [2] = "Bluetooth" }
local battery_states = {
    [0] = "None", [1] = "Dying", [2] = "Low", [3] = "Medium", [4] = "High", [5] = "Full",
    [0xEE] = "Charging", [0xEF] = "Charged",
}

local f = nem.fields
-- Header
f.magic = ProtoField.string("nem.magic", "Magic")
f.version = ProtoField.uint16("nem.version", "Protocol version")
f.length = ProtoField.uint16("nem.length", "Payload length", base.DEC, nil, nil,
    "Bytes after the header, the message type included")
f.crc = ProtoField.uint32("nem.crc", "CRC-32", base.HEX)
f.crc_valid = ProtoField.bool("nem.crc.valid", "CRC-32 valid")
f.crc_computed = ProtoField.uint32("nem.crc.computed", "Computed CRC-32", base.HEX)
f.client_id = ProtoField.uint32("nem.client_id", "Client id", base.HEX)
f.server_id = ProtoField.uint32("nem.server_id", "Server id", base.HEX)
f.type = ProtoField.uint32("nem.type", "Message type", base.HEX, message_types)
-- Requests
f.port_count = ProtoField.uint32("nem.port_count", "Port count")
f.slot_list = ProtoField.uint8("nem.slot_list", "Listed slot")
f.request_mode = ProtoField.uint8("nem.request_mode", "Request mode", base.DEC, request_modes)
f.request_slot = ProtoField.uint8("nem.request_slot", "Requested slot")
f.request_mac = ProtoField.ether("nem.request_mac", "Requested MAC")
-- Port information, also the first 12 bytes of a report
f.slot = ProtoField.uint8("nem.slot", "Slot")
f.slot_state = ProtoField.uint8("nem.slot_state", "Slot state", base.DEC, slot_states)
f.model = ProtoField.uint8("nem.model", "Device model", base.DEC, device_models)
f.connection = ProtoField.uint8("nem.connection", "Connection type", base.DEC, connection_types)
f.mac = ProtoField.ether("nem.mac", "MAC address")
f.battery = ProtoField.uint8("nem.battery", "Battery", base.HEX, battery_states)
f.reserved = ProtoField.uint8("nem.reserved", "Reserved", base.HEX)
-- Report
f.packet_number = ProtoField.uint32("nem.packet_number", "Packet number")
f.buttons1 = ProtoField.uint8("nem.buttons1", "Buttons 1", base.HEX)
f.buttons2 = ProtoField.uint8("nem.buttons2", "Buttons 2", base.HEX)
-- Every bit of both button bytes gets a field of its own: the four the client reads by name, the
-- others as "bit N", so that a server author sees exactly which bits a report sets.
local button_bits = {
    buttons1 = { [0] = { "select", "Select" }, [1] = { "l3", "Left stick pressed" },
        [2] = { "r3", "Right stick pressed" }, [3] = { "start", "Start" } },
    buttons2 = {},
}
local bit_masks = { [0] = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80 }
local button_bit_fields = { buttons1 = {}, buttons2 = {} }
for byte_name, named in pairs(button_bits) do
    for n = 0, 7 do
        local key, label = "bit" .. n, "bit " .. n
        if named[n] then
            key, label = named[n][1], named[n][2]
        end
        local field = ProtoField.bool("nem." .. byte_name .. "." .. key, label, 8, nil,
            bit_masks[n])
        f[byte_name .. "_" .. key] = field
        button_bit_fields[byte_name][n] = field
    end
end
f.home = ProtoField.uint8("nem.home_button", "Home button", base.HEX)
f.home_pressed = ProtoField.bool("nem.home_button.pressed", "Home pressed", 8, nil, 0x01)
f.touch_button = ProtoField.uint8("nem.touch_button", "Touch button", base.HEX)
f.touch_pressed = ProtoField.bool("nem.touch_button.pressed", "Touch surface pressed down", 8,
    nil, 0x01)
local stick_names = { "left_stick_x", "left_stick_y", "right_stick_x", "right_stick_y" }
local stick_labels = { "Left stick X", "Left stick Y", "Right stick X", "Right stick Y" }
for i, name in ipairs(stick_names) do
    f[name] = ProtoField.uint8("nem." .. name, stick_labels[i])
end
local pressure_names = {
    "dpad_left", "dpad_down", "dpad_right", "dpad_up", "square", "cross", "circle", "triangle",
    "r1", "l1", "r2", "l2",
}
local pressure_labels = {
    "D-pad left", "D-pad down", "D-pad right", "D-pad up", "Square", "Cross", "Circle",
    "Triangle", "R1", "L1", "R2", "L2",
}
for i, name in ipairs(pressure_names) do
    f[name] = ProtoField.uint8("nem." .. name, pressure_labels[i] .. " pressure")
end
f.touch_active = ProtoField.uint8("nem.touch.active", "Active")
f.touch_id = ProtoField.uint8("nem.touch.id", "Tracking id")
f.touch_x = ProtoField.uint16("nem.touch.x", "X")
f.touch_y = ProtoField.uint16("nem.touch.y", "Y")
f.motion_timestamp = ProtoField.uint64("nem.motion_timestamp", "Motion timestamp (us)")
f.accel_x = ProtoField.float("nem.accel_x", "Accelerometer X (g)")
f.accel_y = ProtoField.float("nem.accel_y", "Accelerometer Y (g)")
f.accel_z = ProtoField.float("nem.accel_z", "Accelerometer Z (g)")
f.gyro_pitch = ProtoField.float("nem.gyro_pitch", "Gyroscope pitch (deg/s)")
f.gyro_yaw = ProtoField.float("nem.gyro_yaw", "Gyroscope yaw (deg/s)")
f.gyro_roll = ProtoField.float("nem.gyro_roll", "Gyroscope roll (deg/s)")
f.extra = ProtoField.bytes("nem.extra", "Payload beyond the record")
f.trailing = ProtoField.bytes("nem.trailing", "Datagram bytes after the message")

local e = {
    too_short = ProtoExpert.new("nem.too_short", "Shorter than a header and message type",
        expert.group.MALFORMED, expert.severity.ERROR),
    bad_magic = ProtoExpert.new("nem.bad_magic", "Magic is neither NEMC nor NEMS",
        expert.group.MALFORMED, expert.severity.ERROR),
    bad_length = ProtoExpert.new("nem.bad_length", "Payload length beyond the datagram",
        expert.group.MALFORMED, expert.severity.ERROR),
    bad_crc = ProtoExpert.new("nem.bad_crc", "CRC-32 does not match the message",
        expert.group.CHECKSUM, expert.severity.ERROR),
    short_payload = ProtoExpert.new("nem.short_payload", "Payload too short for its message type",
        expert.group.MALFORMED, expert.severity.ERROR),
    unknown_type = ProtoExpert.new("nem.unknown_type", "Unknown message type",
        expert.group.UNDECODED, expert.severity.WARN),
    bad_request = ProtoExpert.new("nem.bad_request", "Request field outside its range",
        expert.group.MALFORMED, expert.severity.WARN),
}
nem.experts = { e.too_short, e.bad_magic, e.bad_length, e.bad_crc, e.short_payload,
    e.unknown_type, e.bad_request }

-- CRC-32 (the zlib one) over the message with its own CRC field taken as zero.
local bit = bit32 or bit
local crc_table = {}
for i = 0, 255 do
    local c = i
    for _ = 1, 8 do
        if bit.band(c, 1) ~= 0 then
            c = bit.bxor(0xEDB88320, bit.rshift(c, 1))
        else
            c = bit.rshift(c, 1)
        end
    end
    crc_table[i] = c
end

local function message_crc(tvb, total)
    local bytes = tvb:bytes(0, total)
    local crc = 0xFFFFFFFF
    for i = 0, total - 1 do
        local byte = (i >= 8 and i < 12) and 0 or bytes:get_index(i)
        crc = bit.bxor(crc_table[bit.band(bit.bxor(crc, byte), 0xFF)], bit.rshift(crc, 8))
    end
    return bit.band(bit.bxor(crc, 0xFFFFFFFF), 0xFFFFFFFF)
end

local function add_port_info(tree, tvb, at)
    tree:add_le(f.slot, tvb(at, 1))
    tree:add_le(f.slot_state, tvb(at + 1, 1))
    tree:add_le(f.model, tvb(at + 2, 1))
    tree:add_le(f.connection, tvb(at + 3, 1))
    tree:add(f.mac, tvb(at + 4, 6))
    tree:add_le(f.battery, tvb(at + 10, 1))
    tree:add_le(f.reserved, tvb(at + 11, 1))
end

local function add_report(tree, tvb, at)
    add_port_info(tree, tvb, at)
    tree:add_le(f.packet_number, tvb(at + 12, 4))
    for i, byte_name in ipairs({ "buttons1", "buttons2" }) do
        local range = tvb(at + 15 + i, 1)
        local byte = tree:add_le(f[byte_name], range)
        for n = 0, 7 do
            byte:add_le(button_bit_fields[byte_name][n], range)
        end
    end
    tree:add_le(f.home, tvb(at + 18, 1)):add_le(f.home_pressed, tvb(at + 18, 1))
    tree:add_le(f.touch_button, tvb(at + 19, 1)):add_le(f.touch_pressed, tvb(at + 19, 1))
    for i, name in ipairs(stick_names) do
        tree:add_le(f[name], tvb(at + 19 + i, 1))
    end
    for i, name in ipairs(pressure_names) do
        tree:add_le(f[name], tvb(at + 23 + i, 1))
    end
    for touch = 0, 1 do
        local t = at + 36 + touch * 6
        local sub = tree:add(tvb(t, 6), "Touch " .. touch)
        sub:add_le(f.touch_active, tvb(t, 1))
        sub:add_le(f.touch_id, tvb(t + 1, 1))
        sub:add_le(f.touch_x, tvb(t + 2, 2))
        sub:add_le(f.touch_y, tvb(t + 4, 2))
    end
    tree:add_le(f.motion_timestamp, tvb(at + 48, 8))
    local motion = { f.accel_x, f.accel_y, f.accel_z, f.gyro_pitch, f.gyro_yaw, f.gyro_roll }
    for i, field in ipairs(motion) do
        local range = tvb(at + 52 + 4 * i, 4)
        local value = range:le_float()
        -- A sensor at rest often sends -0.0; shown as "-0" it reads like a sign fault.
        if value == 0 then
            value = 0.0
        end
        tree:add(field, range, value)
    end
end

-- Payload bytes a message type needs after the message type itself, per direction.
local function needed(is_request, type)
    if is_request then
        return 8
    elseif type == TYPE_PORT_INFO then
        return 12
    else
        return 80
    end
end

function nem.dissector(tvb, pinfo, root)
    local size = tvb:len()
    if size == 0 then
        return 0
    end
    pinfo.cols.protocol = "NEM"
    local tree = root:add(nem, tvb())
    if size < 20 then
        tree:add_proto_expert_info(e.too_short)
        pinfo.cols.info = "Malformed NEM message (" .. size .. " bytes)"
        return size
    end

    local magic = tvb(0, 4):string()
    local is_request = magic == "NEMC"
    tree:add(f.magic, tvb(0, 4))
    if not is_request and magic ~= "NEMS" then
        tree:add_proto_expert_info(e.bad_magic)
    end
    tree:add_le(f.version, tvb(4, 2))
    local length_item = tree:add_le(f.length, tvb(6, 2))
    local payload_length = tvb(6, 2):le_uint()
    local total = HEADER_SIZE + payload_length
    local crc_item = tree:add_le(f.crc, tvb(8, 4))
    tree:add_le(is_request and f.client_id or f.server_id, tvb(12, 4))
    local type_item = tree:add_le(f.type, tvb(16, 4))
    local type = tvb(16, 4):le_uint()

    local kind = (message_types[type] or string.format("Type 0x%X", type)) ..
        (is_request and " request" or " reply")
    pinfo.cols.info = kind

    if total > size then
        length_item:add_proto_expert_info(e.bad_length)
        pinfo.cols.info = kind .. " [payload length beyond the datagram]"
        return size
    end
    local computed = message_crc(tvb, total)
    local valid = computed == tvb(8, 4):le_uint()
    crc_item:add(f.crc_valid, tvb(8, 4), valid):set_generated()
    crc_item:add(f.crc_computed, tvb(8, 4), computed):set_generated()
    if not valid then
        crc_item:add_proto_expert_info(e.bad_crc)
        pinfo.cols.info = kind .. " [bad CRC-32]"
    end
    if total < size then
        tree:add(f.trailing, tvb(total, size - total))
    end

    if type ~= TYPE_PORT_INFO and type ~= TYPE_PAD_DATA then
        type_item:add_proto_expert_info(e.unknown_type)
        return size
    end
    local need = needed(is_request, type)
    if payload_length - 4 < need then
        length_item:add_proto_expert_info(e.short_payload)
        pinfo.cols.info = kind .. " [payload too short]"
        return size
    end

    local body = tree:add(tvb(20, need), kind)
    if is_request and type == TYPE_PORT_INFO then
        local count = tvb(20, 4):le_uint()
        local count_item = body:add_le(f.port_count, tvb(20, 4))
        if count > 4 then
            count_item:add_proto_expert_info(e.bad_request)
        end
        local listed = {}
        for i = 0, math.min(count, 4) - 1 do
            body:add_le(f.slot_list, tvb(24 + i, 1))
            listed[#listed + 1] = tostring(tvb(24 + i, 1):uint())
        end
        pinfo.cols.info:append(" slots " .. table.concat(listed, ","))
    elseif is_request then
        local mode = tvb(20, 1):uint()
        local mode_item = body:add_le(f.request_mode, tvb(20, 1))
        if request_modes[mode] == nil then
            mode_item:add_proto_expert_info(e.bad_request)
        end
        body:add_le(f.request_slot, tvb(21, 1))
        body:add(f.request_mac, tvb(22, 6))
        pinfo.cols.info:append(" " .. (request_modes[mode] or "unknown mode"))
    elseif type == TYPE_PORT_INFO then
        add_port_info(body, tvb, 20)
        pinfo.cols.info:append(" slot " .. tvb(20, 1):uint())
    else
        add_report(body, tvb, 20)
        pinfo.cols.info:append(string.format(" slot %d #%d", tvb(20, 1):uint(),
            tvb(32, 4):le_uint()))
    end
    if payload_length - 4 > need then
        tree:add(f.extra, tvb(20 + need, payload_length - 4 - need))
    end
    return size
end

-- Servers on other ports are found by their magic.
local function heuristic(tvb, pinfo, root)
    if tvb:len() < 20 then
        return false
    end
    local magic = tvb(0, 4):string()
    if magic ~= "NEMC" and magic ~= "NEMS" then
        return false
    end
    nem.dissector(tvb, pinfo, root)
    return true
end

DissectorTable.get("udp.port"):add(PORT, nem)
nem:register_heuristic("udp", heuristic)
