#!/usr/bin/python3
# The JSON fixtures of the grading and OCR tests, built and read back with Python's json:
#   gen SEED          a random grading tree as upper-case hex (groups of integers and strings,
#                     nested objects of integers, one-decimal fractions and strings)
#   check SEED HEX    HEX must decode to the tree of SEED, same values and member order
#   ocr NAME          a named OCR description, value or SOP database, Base64
#   cq NAME           a grading device value (current, default, range ...), upper-case hex
#   decode TEXT       Base64 or hex (prefix "hex:") JSON printed back sorted, one line, numbers
#                     by value
import base64, binascii, json, random, sys

def tree(seed):
    r = random.Random(seed)
    texts = ['plain', 'quote"in', 'back\\slash', 'tab\there', 'línea', '等级', 'new\nline', '']
    out = {}
    for g in range(r.randint(1, 4)):
        group = {}
        for m in range(r.randint(1, 5)):
            kind = r.randint(0, 2)
            name = 'm%d' % m
            if kind == 0:
                group[name] = r.randint(-5000, 5000)
            elif kind == 1:
                group[name] = r.choice(texts)
            else:
                sub = {}
                for s in range(r.randint(1, 4)):
                    k = r.randint(0, 2)
                    if k == 0:
                        sub['s%d' % s] = r.randint(-100, 100)
                    elif k == 1:
                        sub['s%d' % s] = r.randint(-1000, 1000) / 10.0
                    else:
                        sub['s%d' % s] = r.choice(texts)
                group[name] = sub
        out['G%d' % g] = group
    return out

def dump(obj):
    return json.dumps(obj, ensure_ascii=False, separators=(',', ':')).encode('utf-8')

def b64(obj):
    return base64.b64encode(dump(obj)).decode('ascii')

def ordered(obj):
    if isinstance(obj, dict):
        return [(k, ordered(v)) for k, v in obj.items()]
    if isinstance(obj, float) and obj == int(obj):
        return int(obj)
    return obj

SOP_BODY = {'config': {'version': 1, 'globalConfig': {}, 'sopGroup': []}}

def sop(name, units, repeats=None, editable=None, sop_id=True):
    data = {'ServiceUnits': units, 'sopName': '', 'kind': name}
    if sop_id:
        data['sopID'] = -1
    entry = {'name': name, 'data': json.dumps(data)}
    if repeats is not None:
        entry['max_repeats'] = repeats
    if editable is not None:
        entry['editable'] = editable
    return entry

def database(limit=None, body=True, extra=None):
    db = {
        'cfg_body': {'name': '', 'data': json.dumps(SOP_BODY) if body else 'not json'},
        'sopGroup': [
            sop('sop_date', [{'name': 'ocr', 'customAttrJson': {}}, {'name': 'date', 'customAttrJson': {}}, {'name': 'cam'}],
                repeats=1, editable=['customAttrJson']),
            sop('sop_text', [{'name': 'ocr', 'customAttrJson': {}}], repeats=0),
            sop('sop_verify', [{'name': 'check'}]),
        ],
        'globalConfig': {
            'sop_date': {'data': json.dumps({'dateGlobal': {'century': 20}})},
            'sop_text': {'data': json.dumps({'textGlobal': {'lang': 'en'}})},
        },
    }
    if limit is not None:
        db['sopGroup_max_items'] = limit
    if extra:
        db.update(extra)
    return db

# Descriptions hold each parameter's limit text, the default entry and values its value.
DATE_LIMITS = {'min_date': '', 'max_date': '', 'format': '0-2', 'region': {'x': '0-100', 'y': '0-100'}}
GENERAL_LIMITS = {'language': '', 'max_len': '1-64_x', 'filter': {'digits': '0-1', 'letters': '0-1'}}
DATE_DEFAULTS = {'min_date': '20200101', 'max_date': '20301231', 'format': 1, 'region': {'x': 0, 'y': 0}}
GENERAL_DEFAULTS = {'language': 'en', 'max_len': 16, 'filter': {'digits': 1, 'letters': 1}}
GENERAL_VALUE = {'language': 'de', 'max_len': 32, 'filter': {'digits': 1, 'letters': 0}}
DATE_VALUE = {'min_date': '20210101', 'max_date': '20251231', 'format': 2, 'region': {'x': 10, 'y': 20}}

FIXTURES = {
    # descriptions (value range of SOPQAO)
    'types': {'ocrtype': [{'type_name': 'date', 'user_config': DATE_LIMITS},
                          {'type_name': 'general', 'user_config': GENERAL_LIMITS}]},
    'types_defaults': {'ocrtype': [{'type_name': 'date', 'user_config': DATE_DEFAULTS},
                                   {'type_name': 'general', 'user_config': GENERAL_DEFAULTS}]},
    'types_empty': {'ocrtype': []},
    'types_unknown': {'ocrtype': [{'type_name': 'handwriting', 'user_config': {'size': 3}},
                                  {'type_name': 'date', 'user_config': {'format': 2}}]},
    'types_bad_second': {'ocrtype': [{'type_name': 'general', 'user_config': {'n': 1}},
                                     {'type_name': 'date', 'user_config': [1, 2]}]},
    'types_fraction': {'ocrtype': [{'type_name': 'general', 'user_config': {'max_len': 12.7, 'deep': {'a': {'b': 1}}, 'flag': True}}]},
    'types_case': {'OCRTYPE': [{'Type_Name': 'general', 'User_Config': {'language': 'fr'}}]},
    # values (current entry of the OCR parameter command)
    'value_general': {'ocrtype': 'general', 'user_config': GENERAL_VALUE},
    'value_general_reordered': {'user_config': {'filter': {'letters': 0, 'digits': 1}, 'max_len': 32, 'language': 'de'},
                                'ocrtype': 'general'},
    'value_date': {'ocrtype': 'date', 'user_config': DATE_VALUE},
    'value_date_part': {'ocrtype': 'date', 'user_config': {'format': 2}},
    'value_outside': {'ocrtype': 'handwriting', 'user_config': {'size': 3}},
    # SOP databases (value range of SOPQDB)
    'sopdb': database(),
    'sopdb_limit3': database(limit=3),
    'sopdb_limit9': database(limit=9),
    'sopdb_badbody': database(body=False),
    'sopdb_case': {'CFG_BODY': {'Name': '', 'Data': json.dumps(SOP_BODY)},
                   'SOPGROUP': [{'NAME': 'sop_text', 'DATA': json.dumps({'ServiceUnits': [{'Name': 'ocr', 'CustomAttrJson': {}}]})}]},
    'sopdb_nogroup': {'cfg_body': {'name': '', 'data': json.dumps(SOP_BODY)}},
}

CQ_CURRENT = {
    'G': {'Enable': 1, 'Mode': 2, 'Aperture': {'Size': 5.5, 'Count': 2, 'Unit': 'mil'}},
    'ISO15415': {'Enable': 1, 'Grade': {'Min': 2}, 'Calib': {'Reflect': 37.5}},
    'ISO15416': {'Enable': 0, 'Grade': {'Min': 3}, 'ScanMin': 3, 'ScanMax': 10},
    'ISO29158': {'Enable': 1, 'Angle': {'Deg': 45.0}},
}
CQ_DEFAULT = {
    'G': {'Enable': 0, 'Mode': 1, 'Aperture': {'Size': 6.0, 'Count': 1, 'Unit': 'mm'}},
    'ISO15415': {'Enable': 0, 'Grade': {'Min': 1}, 'Calib': {'Reflect': 50.0}},
    'ISO15416': {'Enable': 1, 'Grade': {'Min': 1}, 'ScanMin': 1, 'ScanMax': 10},
    'ISO29158': {'Enable': 0, 'Angle': {'Deg': 30.0}},
}
CQ_RANGE = {
    'G': {'Enable': '0-1', 'Mode': '0-3_x', 'Aperture': {'Size': '0.0-100.0', 'Count': '0-9', 'Unit': 'mil|mm'}},
    'ISO15415': {'Enable': '0-1', 'Grade': {'Min': '0-4'}, 'Calib': {'Reflect': '0.0-100.0'}},
    'ISO15416': {'Enable': '0-1', 'Grade': {'Min': '0-4'}, 'ScanMin': '1-20', 'ScanMax': '1-20'},
    'ISO29158': {'Enable': '0-1', 'Angle': {'Deg': '0.0-90.0'}},
}
CQ = {
    'current': CQ_CURRENT,
    'default': CQ_DEFAULT,
    'range': CQ_RANGE,
    'range_nounit': dict(CQ_RANGE, G={'Enable': '0-1', 'Mode': '0-3_x', 'Aperture': {'Size': '0.0-100.0', 'Count': '0-9'}}),
    'current_count7': dict(CQ_CURRENT, G={'Enable': 1, 'Mode': 2, 'Aperture': {'Size': 5.5, 'Count': 7, 'Unit': 'mil'}}),
    'current_reordered': {k: dict(reversed(list(v.items()))) for k, v in reversed(list(CQ_CURRENT.items()))},
}

def value_with(elements):
    return base64.b64encode(dump({'config': {'version': 1, 'globalConfig': {}, 'sopGroup': elements}})).decode('ascii')

SOP_VALUES = {
    # two rows as the dialog writes them, one read through a single line of its key, one without units
    'value_rows': [
        {'ServiceUnits': [{'name': 'ocr', 'customAttrJson': {}}], 'sopName': 'first', 'sopID': 0},
        {'ServiceUnits': [{'name': 'ocr', 'customAttrJson': {}}, {'name': 'date', 'customAttrJson': {}}],
         'sopName': 'second', 'sopID': 1},
        {'ServiceUnits': [{'name': 'ocr', 'customAttrJson': {}}, {'name': 'zzz', 'customAttrJson': {}}],
         'sopName': 'by-line', 'sopID': 2},
        {'ServiceUnits': [{'name': 'check'}], 'sopName': 'no-key', 'sopID': 3},
    ],
    'value_date_twice': [
        {'ServiceUnits': [{'name': 'ocr', 'customAttrJson': {}}, {'name': 'date', 'customAttrJson': {}}], 'sopName': 'd'},
    ],
}

def main():
    cmd = sys.argv[1]
    if cmd == 'gen':
        print(binascii.hexlify(dump(tree(int(sys.argv[2])))).decode('ascii').upper())
    elif cmd == 'check':
        want = tree(int(sys.argv[2]))
        got = json.loads(binascii.unhexlify(sys.argv[3]).decode('utf-8'), object_pairs_hook=dict)
        if ordered(got) != ordered(want):
            print('want', dump(want).decode('utf-8'))
            print('got ', dump(got).decode('utf-8'))
            sys.exit(1)
    elif cmd == 'ocr':
        name = sys.argv[2]
        if name in SOP_VALUES:
            print(value_with(SOP_VALUES[name]))
        else:
            print(b64(FIXTURES[name]))
    elif cmd == 'cq':
        print(binascii.hexlify(dump(CQ[sys.argv[2]])).decode('ascii').upper())
    elif cmd == 'decode':
        text = sys.argv[2]
        raw = binascii.unhexlify(text[4:]) if text.startswith('hex:') else base64.b64decode(text)
        # A number is its value: 45.0 and 45 print alike.
        number = lambda t: int(float(t)) if float(t).is_integer() else float(t)
        print(json.dumps(json.loads(raw.decode('utf-8'), parse_float=number), ensure_ascii=False,
                         separators=(',', ':'), sort_keys=True))

if __name__ == '__main__':
    main()
