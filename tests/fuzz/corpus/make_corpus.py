#!/usr/bin/python3
# Writes the seed corpora of the fuzz targets (one folder per target) in the formats the test
# fixtures use: zips made by Python's zipfile, device frames, discovery datagrams, named-field
# blocks, loader replies, HID and Modbus reports, settings files, description XML and the vision
# kit's JSON and XML documents (some copied from the tests' fixtures). Each target gets a valid
# input or two and a near-valid variant. The firmware images are written by make_firmware_seeds.cpp
# with the firmware test builders. The files are committed, so nobody has to
# run it to fuzz, and the default build replays every folder as a test.
import io, os, struct, zipfile, zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.normpath(os.path.join(HERE, '..', '..'))

def fixture(*path):
    with open(os.path.join(TESTS, *path), 'rb') as f:
        return f.read()

def put(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), 'wb') as f:
        f.write(data)

# zdcore_decompress_fuzzer: small archives, deflated and stored, with a folder. The entries carry
# a fixed time, so that every run writes the same bytes.
def zip_bytes(entries, method):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', method) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 14, 1, 22, 2))
            info.compress_type = method
            info.external_attr = 0o600 << 16
            z.writestr(info, data)
    return buf.getvalue()
put('zdcore_decompress_fuzzer', 'one_text.zip', zip_bytes([('a.txt', b'hello zip\n')], zipfile.ZIP_DEFLATED))
put('zdcore_decompress_fuzzer', 'folder.zip', zip_bytes([('dir/b.cfg', b'k=v\n' * 8), ('dir/c.bin', bytes(range(64)))], zipfile.ZIP_DEFLATED))
put('zdcore_decompress_fuzzer', 'stored.zip', zip_bytes([('s.txt', b'stored entry')], zipfile.ZIP_STORED))

# Frames, as the simulated device builds them.
def reply7e01(payload):
    return b'\x02\x01' + b'0000' + payload + b';\x03'
def length_frame(kind, payload):
    return b'\x02' + bytes([kind]) + struct.pack('<I', len(payload) + 2) + payload + b';\x03'
push = length_frame(8, b'#RUNDAT' + b'0000000091028166581')
reply07 = length_frame(7, b'@QRYSYSProduct Name:ZD-100\x06')
put('kit_split_fuzzer', 'push.bin', push)
put('kit_split_fuzzer', 'raw_push_tail.bin', b'abc' + push + b'tail')
put('kit_split_fuzzer', 'reply7e01.bin', reply7e01(b'@SCNMOD0\x06'))
put('kit_split_fuzzer', 'reply7e07.bin', reply07)
put('kit_split_fuzzer', 'reply7e09.bin', length_frame(9, b'#KEPALV\x06'))
put('kit_parser_fuzzer', 'reply7e01.bin', reply7e01(b'@SCNMOD0\x06;GRBENA1\x06'))
put('kit_parser_fuzzer', 'reply7e07.bin', reply07)
put('kit_parser_fuzzer', 'batch.txt', b'@SCNMOD0;GRBENA1;USRLGIadmin')
put('kit_parser_fuzzer', 'value_ranges.txt', b'[0-100];0:Off|1:On')
put('kit_parser_fuzzer', 'sizes.txt', b'640W480H|0W0H')
# kit_extenddata_fuzzer: byte 0 picks the code (0 IMGGET), byte 1 the parameter length.
image = b'\x89PNG' + bytes(12)
put('kit_extenddata_fuzzer', 'imgget.bin', b'\x00\x00' + reply7e01(b'@IMGGET640W480H|0W0H|0W0H|0W0H' + b'%08X' % len(image) + image + b'\x06'))
put('kit_extenddata_fuzzer', 'imgjgt_param.bin', b'\x03\x02' + b'3T' + reply7e01(b'@IMGJGT3T' + b'%08X' % 4 + b'abcd\x06'))

# kit_discovery_fuzzer: replies as the simulated responder sends them.
def datagram(command, text):
    payload = text.encode()
    return b'QOMRAX' + bytes([0x10, command]) + struct.pack('>I', len(payload)) + payload
put('kit_discovery_fuzzer', 'device_info.bin', datagram(0x31, 'Serial Number=SN0001;MAC Address=02:00:00:00:00:01;Ip Address=198.51.100.2;Tcp Port Number=5000;Product Name=ZD-100;'))
put('kit_discovery_fuzzer', 'base_info.bin', datagram(0x32, 'Serial Number=SN0002;Base Serial Number=B1;Base Ip Address=198.51.100.2;Base Som=1;'))
put('kit_discovery_fuzzer', 'alias_reply.bin', datagram(0x61, 'Serial Number=SN0001;MAC Address=02:00:00:00:00:01;Setting Result=0;'))

# shell_namedfield_fuzzer: one byte name length, name, LE32 value length, value.
def field(name, value):
    n = name.encode()
    return bytes([len(n)]) + n + struct.pack('<I', len(value)) + value
put('shell_namedfield_fuzzer', 'two_fields.bin', field('DeviceName', b'ZD-100') + field('Alias', 'Lager 3'.encode()))
put('shell_namedfield_fuzzer', 'empty_value.bin', field('Empty', b'') + field('Bytes', bytes(range(32))))

# --- the port library (ZDDataStream) ---

# zdds_discovery_fuzzer: the same datagrams as the port library's discovery module reads them;
# a reply in lower-case magic, and one whose payload is under the 12 bytes a reply carries.
put('zdds_discovery_fuzzer', 'search_reply.bin', datagram(0x31, 'Product Name=ZD-100;Firmware Version=V1.2;Serial Number=SN0001;Ip Address=198.51.100.2;SubNetmask=255.255.255.0;MAC Address=02:00:00:00:00:01;Tcp Port Number=5000;Use DHCP=1;'))
put('zdds_discovery_fuzzer', 'base_reply.bin', datagram(0x32, 'Base Som=0;Base Product Name=ZD-B1;Base Serial Number=B1;Base Ip Address=198.51.100.1;Base Tcp Port Number=5001;Gun Decoder Version=D7;'))
put('zdds_discovery_fuzzer', 'alias_lowercase.bin', b'qomrax' + datagram(0x61, 'Setting Result=0;Serial Number=SN0001;')[6:])
put('zdds_discovery_fuzzer', 'short_payload.bin', datagram(0x11, 'Ret=1;'))

# zdds_boardlist_fuzzer: board lines of 4 to 7 commas, ended by CR LF; a last line without it.
put('zdds_boardlist_fuzzer', 'boards.txt', b'MB,V1.20.03,ABCD,xxkern-1|xxflah-2,1|0,1A2B\r\nSB,V2,X,bootboot-0|mainappl-3,sflah-3\r\nCB,V3,AB,kern,sflah-3,a|b|0,0|2\r\n')
put('zdds_boardlist_fuzzer', 'short_and_open.txt', b'MB,V1,ABCD,kern\r\nMB,V1,AB,kern|ab-1|appl,appl\r\nSB,V2,X,appl,boot,0,1')

# zdds_hex_fuzzer: check-script answers in hex, an odd count and non-hex digits.
put('zdds_hex_fuzzer', 'answer.txt', b'5A442D31303020563120')
put('zdds_hex_fuzzer', 'odd_and_bad.txt', b'0aFfzz1')

# zdds_reply_fuzzer: loader replies 02 05 LEN16 text CRC-32; one with a wrong CRC.
def loader_reply(text):
    head = b'\x02\x05' + struct.pack('>H', len(text)) + text
    return head + struct.pack('>I', zlib.crc32(head))
put('zdds_reply_fuzzer', 'ok.bin', loader_reply(b'OK'))
put('zdds_reply_fuzzer', 'board_list.bin', loader_reply(b'MB,V1.20.03,ABCD,kern-1|flah-2,1|0,1A2B\r\n'))
put('zdds_reply_fuzzer', 'wrong_crc.bin', loader_reply(b'ERR')[:-1] + b'\x00')

# zdds_hidpos_fuzzer: a 64-byte input report (id 2, length, data), one claiming too much, and a
# longer block that splits into several output reports.
def hid_input(data, length=None):
    report = bytes([2, len(data) if length is None else length]) + data
    return report + bytes(64 - len(report))
put('zdds_hidpos_fuzzer', 'input_report.bin', hid_input(b'0123456789\r'))
put('zdds_hidpos_fuzzer', 'length_63.bin', hid_input(b'x' * 20, 63))
put('zdds_hidpos_fuzzer', 'two_outputs.bin', bytes(range(100)))

# zdds_modbus_fuzzer: byte 0 picks the piece size, then MBAP messages (transaction, protocol 0,
# length, unit, function 0x42, data); a message with protocol 1 ends the stream.
def mbap(transaction, unit, function, data, protocol=0):
    return struct.pack('>HHH', transaction, protocol, len(data) + 2) + bytes([unit, function]) + data
put('zdds_modbus_fuzzer', 'two_messages.bin', b'\x04' + mbap(1, 1, 0x42, b'RUNDAT0001') + mbap(2, 1, 0xC2, b'\x01'))
put('zdds_modbus_fuzzer', 'bad_protocol.bin', b'\x0f' + mbap(3, 1, 0x42, b'ab') + mbap(4, 1, 0x42, b'cd', protocol=1))

# zdds_settings_fuzzer: the library's settings file, and one with a broken section line.
put('zdds_settings_fuzzer', 'settings.ini', b'; port library settings\r\n[Main]\r\nInfinite = 5000\r\nUseCommEvent=1\r\n# other\r\n[Log]\r\nInfinite=7\r\n')
put('zdds_settings_fuzzer', 'open_section.ini', b'[ main \nInfinite=-12x\n[main]\n =3\nUSECOMMEVENT=  +42  \n')

# --- the program's device model and shell (app/) ---

# device_framecut_fuzzer: byte 0 bit 0 picks STX frames (02 02, 8 hex digits of the whole length)
# or discovery datagrams (QOMRAX, 6 header bytes, BE32 payload length); byte 1 the chunk size.
def stx_frame(payload):
    return b'\x02\x02' + b'%08X' % (10 + len(payload)) + payload
put('device_framecut_fuzzer', 'stx_frames.bin', b'\x01\x06' + b'noise' + stx_frame(b'0123456789012\r') + stx_frame(b'ABC') + b'\x02')
put('device_framecut_fuzzer', 'stx_too_long.bin', b'\x01\x3f' + b'\x02\x02FFFFFFF0' + stx_frame(b'after'))
put('device_framecut_fuzzer', 'datagrams.bin', b'\x00\x0b' + datagram(0x31, 'Serial Number=SN0001;Ip Address=198.51.100.2;') + b'xx' + datagram(0x61, 'Setting Result=0;'))

# device_formats_fuzzer: byte 0 even, a data-format list; odd, a region text, NUL, its ranges.
put('device_formats_fuzzer', 'format_lines.bin', b'\x00' + b'0:069999999999F141|169990030012B3;\r\n1:;\r\n')
put('device_formats_fuzzer', 'format_labelled.bin', b'\x02' + b'Data Format 0:069999999999F141|06999999abcdF1\r\nData Format 1:\r\n')
put('device_formats_fuzzer', 'regions.bin', b'\x01' + b'2S0I10L20T300R200B1I0L0T0R0B' + b'\x00' + b'1-4S0-639L0-479T0-639R0-479B')
put('device_formats_fuzzer', 'regions_count_out.bin', b'\x03' + b'9S0I700L0T0R0B' + b'\x00' + b'Range:1-4S0-639L0-479T')

# settingcontrols_dataformat_fuzzer: a rule (or a data-format list) as the device sends it.
put('settingcontrols_dataformat_fuzzer', 'rule.bin', b'F141B3B900024142EF0100')
put('settingcontrols_dataformat_fuzzer', 'rule_pairs.bin', b'BA030241420144E40441444245B50200040128F20541F44107')
put('settingcontrols_dataformat_fuzzer', 'rule_bad_counts.bin', b'B9-003FB-2BA-1xE4-9B9')
put('settingcontrols_dataformat_fuzzer', 'list_reply.bin', b'0:069999999999F141|;\r\n1:;\r\n')
put('settingcontrols_dataformat_fuzzer', 'list_export.bin', b'Data Format 0:069999999999F141|169990030012B3\r\nData Format 1:\r\n')

# device_imageext_fuzzer: byte 0 picks the version (0: 2, 1: 3, 2: 4, 3: 5), then the records.
corners = b'10W20H,30W20H,30W40H,10W40H'
put('device_imageext_fuzzer', 'v2.bin', b'\x00' + b'1M2S' + corners)
put('device_imageext_fuzzer', 'v3.bin', b'\x01' + b'-10M+20S7P6LabcdefG' + corners)
put('device_imageext_fuzzer', 'v4_two.bin', b'\x02' + b'2N0M1S0P4LAB12G' + corners + b'1M1S3P5LxyzG' + corners)
put('device_imageext_fuzzer', 'v5_text_too_long.bin', b'\x03' + b'1N1C2X3D4A5Q0M0S0P3LabcdG' + corners)

# shell_namedfield_fuzzer: see above. ftp_command_fuzzer: a client's command lines, fed in
# 7-byte pieces; PORT fields out of range, a path above the root, a line over the cap.
put('ftp_command_fuzzer', 'session.txt', b'USER anonymous\r\nPASS x@y\r\nCWD /pub/../incoming\r\nPORT 127,0,0,1,4,1\r\nTYPE I\r\nREST 1024\r\nLIST -la sub dir\r\nRETR a.txt\r\nQUIT\r\n')
put('ftp_command_fuzzer', 'bad_params.txt', b'port 256,0,0,1,0,0\r\nPORT 1,2,3,4,0,0\r\ncwd ../../..\\etc\r\nREST -5\r\n\r\n')
put('ftp_command_fuzzer', 'long_line.txt', b'STOR ' + b'a' * 600 + b'\r\nNOOP\r\n')

# widgets_regexp_fuzzer: expressions the builder shows as blocks, and broken ones.
put('widgets_regexp_fuzzer', 'blocks.txt', b'^[0-9]{4}[A-Z]+\\d*(AB|CD)?.$')
put('widgets_regexp_fuzzer', 'escapes.txt', b'\\(\\[[A-Za-z]\\]\\)[0-9A-Z]{2,}\\x41|\\u00e4')
put('widgets_regexp_fuzzer', 'unbalanced.txt', b'([a-z{3,\\')

# controls_reader_fuzzer: property descriptions, as the controls tests use them.
put('controls_reader_fuzzer', 'full.xml', fixture('app', 'controls', 'fixtures', 'full.xml'))
put('controls_reader_fuzzer', 'nested.xml', fixture('app', 'controls', 'fixtures', 'nested.xml'))
put('controls_reader_fuzzer', 'nopages.xml', fixture('app', 'controls', 'fixtures', 'nopages.xml'))

# controls_params_fuzzer: a parameter tree as XML and as JSON; a tree with entries it drops.
put('controls_params_fuzzer', 'tree.xml', b'<Property><Page Id="P1"><Group Id="G1"><Param Id="a" Type="enum" Flags="R">1</Param><Param Id="b">text &amp; more</Param></Group><Group Id="G2"><Param Id="c" Type="int">7</Param></Group></Page></Property>')
put('controls_params_fuzzer', 'tree.json', b'{"P1":{"G1":[{"Id":"a","Param":"1","Flags":"R"},{"Id":"b","Type":"bool","Param":true},{"Id":"n","Param":null}]},"P2":{"G":[]}}')
put('controls_params_fuzzer', 'dropped.xml', b'<Property><Page Id="P"><Group Id="G"><Param>no id</Param><Param Id="x"/></Group></Page><Page/></Property>')

# controls_rangeset_fuzzer: the first line a list or limit text, every further line a key.
put('controls_rangeset_fuzzer', 'limit', b'1-5|9_0:Auto\n9\n10\n05')
put('controls_rangeset_fuzzer', 'negative', b'-5-3\n-5\n-0\n3\n4')
put('controls_rangeset_fuzzer', 'options', b'0:Off|1:On|2-4|x\n05\n 5\n+5\n-0\n3')
put('controls_rangeset_fuzzer', 'threeparts', b'1-2-3|7\n7\n2')
put('controls_rangeset_fuzzer', 'top', b'18446744073709551610-18446744073709551615\n18446744073709551615\n-1')
put('controls_rangeset_fuzzer', 'unreadable', b'abc-def|5-3\n0\n4\n-0')

# --- the image augmentation library ---

# imagevary_annotation_fuzzer: an annotation with a rectangle and a polygon; one whose rectangle
# has three points and whose polygon has a point that is not a number.
put('imagevary_annotation_fuzzer', 'annotation.json', b'{"version":"5.0.1","flags":{},"shapes":[{"label":"code","points":[[10.5,20],[200,120]],"group_id":null,"shape_type":"rectangle","flags":{}},{"label":"mark","points":[[30,30],[90,40],[60,100]],"shape_type":"polygon"}],"imagePath":"a.png","imageData":null,"imageHeight":480,"imageWidth":640}')
put('imagevary_annotation_fuzzer', 'odd_shapes.json', b'{"shapes":[{"label":"r","points":[[0,0],[5,5],[9,9]],"shape_type":"rectangle"},{"label":"p","points":[[1,"x"],[2,3]],"shape_type":"polygon"}]} trailing')
put('imagevary_annotation_fuzzer', 'no_shapes.json', b'{"shapes":null,"imageWidth":640}')

# --- the vision parameter kit ---

# vxkit_typedvalue_fuzzer: a typed name, a line end, its text.
put('vxkit_typedvalue_fuzzer', 'rotated_rect.txt', b'struct-vxRotatedRect-r\n10,20|45|100|50')
put('vxkit_typedvalue_fuzzer', 'color_ranges.txt', b'struct-vxColorRangeParams-c\n2|0,10,20,30,40,50:1,2,3,4,5,6')
put('vxkit_typedvalue_fuzzer', 'int_pair.txt', b'int-min-max\n3|7')
put('vxkit_typedvalue_fuzzer', 'float_not_a_number.txt', b'float-gain\n2.5e99x')

# vxkit_description_fuzzer: a description document, NUL, a function document (the toolkit the
# vision tests use); and a description alone.
toolkit_description = fixture('vxKit', 'fixtures', 'toolkit', 'vxParams_description.json')
put('vxkit_description_fuzzer', 'toolkit.json', toolkit_description + b'\x00' + fixture('vxKit', 'fixtures', 'toolkit', 'function_params.json'))
put('vxkit_description_fuzzer', 'description_only.json', toolkit_description)

# Deep documents for the XML readers: each reader refuses them before building a document (Qt's
# DOM builds and frees its tree recursively). The targets expand a "<?depth N?>" seed into N
# nested elements (tests/fuzz/DeepXmlSeed.h), so 10^5 and 10^6 levels need no large files.
def deep(levels, prefix, open_tag, close_tag, suffix):
    return b'<?depth %d?>\n%s\n%s\n%s\n%s' % (levels, prefix, open_tag, close_tag, suffix)
def put_deep(target, prefix, open_tag, close_tag, suffix):
    for levels, name in ((257, 'deep_257.xml'), (100000, 'deep_1e5.xml'), (1000000, 'deep_1e6.xml')):
        put(target, name, deep(levels, prefix, open_tag, close_tag, suffix))
put_deep('vision_document_fuzzer', b'<Workflows><Workflow Uuid="w">', b'<Nodes>', b'</Nodes>', b'</Workflow></Workflows>')
put('vision_document_fuzzer', 'deep_101.xml', deep(101, b'', b'<Nodes Uuid="n">', b'</Nodes>', b''))
put_deep('visionview_roixml_fuzzer', b'<ROIs><ROI><Node Uuid="n1">a#rect#10,10|60,60|0</Node>', b'<g>', b'</g>', b'</ROI></ROIs>')
put_deep('controls_params_fuzzer', b'<Property><Page Id="P"><Group Id="G">', b'<Param Id="a">', b'</Param>', b'</Group></Page></Property>')
put_deep('controls_reader_fuzzer', b'<Root><Pages><Page Id="P"><Group Id="G">', b'<Item Id="I">', b'</Item>', b'</Group></Page></Pages></Root>')
put_deep('calculators_catalogue_fuzzer', b'<tool>', b'<device name="d">', b'</device>', b'</tool>')
# zdcore_xmldepth_fuzzer: the quick depth scan against the streaming reader's count (limit 8):
# markup that only looks like tags, an internal subset's entity of levels, other encodings.
put('zdcore_xmldepth_fuzzer', 'deep_1e6.xml', deep(1000000, b'<r>', b'<a>', b'</a>', b'</r>'))
put('zdcore_xmldepth_fuzzer', 'deep_9.xml', deep(9, b'<?xml version="1.0"?><r>', b"<a x='1'>", b'</a>', b'</r>'))
put('zdcore_xmldepth_fuzzer', 'markup.xml', b'<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE r SYSTEM "r>.dtd">\n<r a=\'x>y\' b="c/>/"><!-- <a><a> --><![CDATA[<a><a>]]><?pi <a> ?><e/><s t=">"/>text &amp; more</r>\n')
put('zdcore_xmldepth_fuzzer', 'subset.xml', b'<!DOCTYPE r [<!ENTITY e "' + b'<a>' * 9 + b'x' + b'</a>' * 9 + b'">]><r>&e;</r>')
put('zdcore_xmldepth_fuzzer', 'latin1.xml', b'<?xml version="1.0" encoding="ISO-8859-1"?><r x="\xe4"><a><b/></a></r>')
put('zdcore_xmldepth_fuzzer', 'utf16.xml', b'\xff\xfe' + '<r><a><a><a></a></a></a></r>'.encode('utf-16-le'))
put('zdcore_xmldepth_fuzzer', 'broken.xml', b'<a></b>' + b'<a>' * 9 + b'</a>' * 9)
# vxkit_solution_fuzzer reads with tinyxml2, which stops at 100 levels itself.
put('vxkit_solution_fuzzer', 'deep_300.xml', b'<Project><WorkflowSetting>' + b'<Workflow>' * 300 + b'</Workflow>' * 300 + b'</WorkflowSetting></Project>')

# settingcontrols_preimage_fuzzer: definitions whose ranges are read, never expanded: every id
# with every level (4e9 values expanded), and ids listed again.
put('settingcontrols_preimage_fuzzer', 'every_id_every_level.bin', b'0-65535ZF0-65535AA0-65535AB1-4ZS')
put('settingcontrols_preimage_fuzzer', 'repeated_ids.bin', b'2|2|4|2ZF3-9AC0AE1-4ZS')

# vxkit_solution_fuzzer: solution XML converted against the same toolkit.
put('vxkit_solution_fuzzer', 'flow.xml', fixture('vxKit', 'fixtures', 'solutions', 'flow.xml'))
put('vxkit_solution_fuzzer', 'tools.xml', fixture('vxKit', 'fixtures', 'solutions', 'tools.xml'))
put('vxkit_solution_fuzzer', 'no_workflow.xml', b'<?xml version="1.0" encoding="UTF-8"?>\n<Project><WorkflowSetting><Workflow Uuid="w" TriggerId="x"><Nodes><Node Uuid="n" Method="vxBlob"/></Nodes></Workflow></WorkflowSetting></Project>')

# vxkit_serviceunit_fuzzer: a workflow document, NUL, a parameter document.
def nodes(*functions):
    return ('{"workflows": [{"nodes": [' + ', '.join('{"function_name": "%s", "inputs": []}' % f for f in functions) + ']}]}').encode()
parameters = b'{"case": {"vxGeneralOCRAppConfig": {"struct-vxOCRParserConfig": {"enum-vxOCRAppTarget-apptarget": 2}}, "vxAIBDLocate": {"vxAIBD@u1": {"struct-vxAIBDLocateConfig-config": {"int-DETECTION_1D_OPT": 1, "int-DETECTION_2D_OPT": 1}}}}}'
put('vxkit_serviceunit_fuzzer', 'all_kinds.json', nodes('vxCamera', 'vxOCRParser', 'vxAIBD', 'vxDigimarc', 'vxThreshold') + b'\x00' + parameters)
put('vxkit_serviceunit_fuzzer', 'camera_inputs.json', b'{"workflows": [{"nodes": null}, {"nodes": [{"function_name": "vxCamera", "inputs": [{"name": "vxCamera", "dep_value": "x"}]}, {"function_name": "vxAIBD", "inputs": [{"dep_value": "y"}]}]}]}' + b'\x00' + b'{"case": {"vxAIBDLocate": {}}}')

# vxkit_ocrsolution_fuzzer: a service-unit text, NUL, an AIBD locate file, NUL, an OCR
# application configuration (the OCR tests' fixtures).
def ocr(*names):
    return b'\x00'.join(fixture('vxKit', 'fixtures', 'ocr', name) for name in names)
put('vxkit_ocrsolution_fuzzer', 'general_ocr.bin', ocr('units_general_ocr.json', 'aibd_on.json', 'app_mrd.json'))
put('vxkit_ocrsolution_fuzzer', 'ai_dates.bin', ocr('units_ai.json', 'aibd_array.json', 'app_dates.json'))
put('vxkit_ocrsolution_fuzzer', 'empty_units.bin', ocr('units_empty.json', 'aibd_lower_on.json', 'app_no_user_config.json'))

# vision_document_fuzzer: solution documents as a camera sends them (the vision tests' fixtures).
def vision(name):
    return fixture('app', 'vision', 'fixtures', 'solutions', name)
put('vision_document_fuzzer', 'nested_workflow.xml', vision('nested.xml'))
put('vision_document_fuzzer', 'workflows.xml', vision('workflows.xml'))
put('vision_document_fuzzer', 'node_edges.xml', vision('node_edges.xml'))
put('vision_document_fuzzer', 'deep_nodes.xml', b'<Nodes Uuid="a"><Node Uuid="b" Method="m" DisplayName="d" Index="0"><Property/>' * 3 + b'</Node></Nodes>' * 3)

# training_ocr_fuzzer: a "temp.json" split as the model control splits it: the groups array (two
# groups, one without "unprocessed", a short plane, a rotated rectangle), NUL, the templates
# array (one without hash, one with a plane shorter than its size); and a document that is no
# array, for both readers.
import base64, json
def ocr_plane(w, h, seed):
    return base64.b64encode(bytes((seed + 7 * i) % 251 for i in range(w * h))).decode()
def ocr_sample(w, h, data, binary=None, shapes=None):
    s = {'image_width': w, 'image_height': h, 'image_channels': 1, 'image_data': data}
    if binary is not None:
        s['image_bin_data'] = binary
    if shapes is not None:
        s['shapes'] = shapes
    return s
ocr_groups = [
    {'unprocessed': [ocr_sample(8, 6, ocr_plane(8, 6, 1), ocr_plane(8, 6, 2), [
        {'points': [[1, 1], [6, 1], [6, 4], [1, 4]], 'shape_type': 'polygon', 'label': 'AB'},
        {'points': [[4, 0], [7, 3], [4, 6], [1, 3]], 'shape_type': 'polygon', 'label': 'C"D'},
        {'points': [[0, 0], [4, 0], [5, 3]], 'shape_type': 'polygon', 'label': '\u5582'}]),
        ocr_sample(8, 6, ocr_plane(8, 5, 3))]},
    {'other': 1},
    {'unprocessed': [ocr_sample(5, 4, ocr_plane(5, 4, 4)), 7]}]
ocr_templates = [
    {'label': 'AB', 'image_width': 5, 'image_height': 3, 'image_data': ocr_plane(5, 3, 5), 'image_bin_data': ocr_plane(5, 3, 6)},
    {'label': 'short', 'image_width': 10, 'image_height': 10, 'image_data': ocr_plane(5, 1, 7), 'hashid': 'stale'}]
put('training_ocr_fuzzer', 'exchange.bin', json.dumps(ocr_groups, indent=4).encode() + b'\x00' + json.dumps(ocr_templates, indent=4).encode())
put('training_ocr_fuzzer', 'not_arrays.json', b'{"unprocessed": [], "templates": []}')

# calculators_catalogue_fuzzer: the shipped device catalogue, a small one with every element and
# a near-valid one (unknown root).
put('calculators_catalogue_fuzzer', 'shipped.xml',
    open(os.path.join(TESTS, '..', 'data', 'models', 'barcodesetting', 'tool', 'deviceTool_quick.xml'), 'rb').read())
small_catalogue = (b'<tool><barcodetype><node type="a" name="A"/></barcodetype>'
                   b'<device name="d" width="abc" LiquidLens="1" min="5" max="0" offset="2147483647">'
                   b'<barcode><node type="a" value="0.00002" coefficient="1e9"/></barcode>'
                   b'<angleH><distance min="0" max="10" angle="179.9999"/><distance angle="-40"/></angleH>'
                   b'<angleV><distance angle="30"/></angleV><angleViewH/><angleViewV><distance/></angleViewV>'
                   b'</device></tool>')
put('calculators_catalogue_fuzzer', 'small.xml', small_catalogue)
put('calculators_catalogue_fuzzer', 'root_Tool.xml', small_catalogue.replace(b'tool>', b'Tool>'))
# sync_records_fuzzer: the terminator's length (first byte) and bytes, the cut step, then the
# stored-record output of a scanner: records ended by CR LF, in brand-header frames or bare.
def brand(payload):
    return b'QOMRAX\x00\x01' + struct.pack('>I', len(payload)) + payload
records = b'2024/01/02,13:30:05,ABC,123\r\n2024/01/02,13:30:06,X\r\nNOCOMMA\r\n'
put('sync_records_fuzzer', 'crlf_frames.bin', b'\x02\r\n\x20' + brand(records) + brand(b'd,t,Y\r\n'))
# Stray text before, between and after frames, cut every five bytes.
put('sync_records_fuzzer', 'crlf_stray.bin', b'\x02\r\n\x04' + b'STRAY' + brand(records[:40]) + b'x,y,STRAY\r\n'
    + brand(records[40:]) + b'QOMRA')
# A terminator that overlaps itself, cut inside a run of it.
put('sync_records_fuzzer', 'overlapping_terminator.bin', b'\x02||\x03' + b'a||||b||' * 3)
put('sync_records_fuzzer', 'bar_bare.bin', b'\x01|\x05' + b'a,b,c|d,e|f||' * 4)
put('sync_records_fuzzer', 'no_terminator.bin', b'\x00\x07' + b'\xd6\xd0\xce\xc4,\xe9\xff,\x00z' * 3)
# No terminator: messages of two bytes ending in the brand's first bytes without going on with it.
put('sync_records_fuzzer', 'no_terminator_brand_start.bin', b'\x00\x01' + b'ab,QOMxyQcdQOMRzz,Q')
# Frames whose record no terminator ends before the read does, cut in the last payload byte.
put('sync_records_fuzzer', 'unterminated_frames.bin', b'\x02|\n\x19' + brand(b'Aa') + brand(b'\r'))
# settingcontrols_grading_fuzzer and settingcontrols_ocr_fuzzer: the grading and OCR tests'
# fixtures (first byte: hex case, or which reader), each with a cut-off variant.
import importlib.util
_spec = importlib.util.spec_from_file_location('grading_ocr_fixtures',
                                               os.path.join(TESTS, 'app', 'settingcontrols', 'grading_ocr_fixtures.py'))
gof = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(gof)
for seed in (1, 5):
    put('settingcontrols_grading_fuzzer', 'tree%d.bin' % seed, b'\x00' + gof.dump(gof.tree(seed)))
put('settingcontrols_grading_fuzzer', 'current_lower.bin', b'\x01' + gof.dump(gof.CQ['current']))
put('settingcontrols_grading_fuzzer', 'range.bin', b'\x00' + gof.dump(gof.CQ['range']))
put('settingcontrols_grading_fuzzer', 'cut.bin', b'\x00' + gof.dump(gof.CQ['default'])[:-7])
put('settingcontrols_grading_fuzzer', 'raw_text.bin', b'\x02' + gof.dump(gof.CQ['current']).hex().encode())
for name in ('types', 'types_unknown', 'types_bad_second', 'types_case'):
    put('settingcontrols_ocr_fuzzer', name + '.bin', b'\x00' + gof.dump(gof.FIXTURES[name]))
for name in ('sopdb', 'sopdb_case', 'sopdb_badbody'):
    put('settingcontrols_ocr_fuzzer', name + '.bin', b'\x01' + gof.dump(gof.FIXTURES[name]))
for name in ('value_date', 'value_general', 'value_outside'):
    put('settingcontrols_ocr_fuzzer', name + '.bin', b'\x02' + gof.dump(gof.FIXTURES[name]))
put('settingcontrols_ocr_fuzzer', 'value_cut.bin', b'\x02' + gof.dump(gof.FIXTURES['value_date'])[:-9])
