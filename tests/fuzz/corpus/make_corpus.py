#!/usr/bin/python3
# Writes the seed corpora of the fuzz targets (one folder per target) in the formats the test
# fixtures use: zips made by Python's zipfile, device frames, discovery datagrams and named-field
# blocks. The firmware images are written by make_firmware_seeds.cpp with the firmware test
# builders. Run from this folder; the files are committed, so nobody has to run it to fuzz.
import io, os, struct, zipfile

def put(target, name, data):
    os.makedirs(target, exist_ok=True)
    with open(os.path.join(target, name), 'wb') as f:
        f.write(data)

# zdcore_decompress_fuzzer: small archives, deflated and stored, with a folder.
def zip_bytes(entries, method):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', method) as z:
        for name, data in entries:
            z.writestr(name, data)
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
