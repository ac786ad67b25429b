# Rebuilds the workflow and parameter documents of a fixture solution from the documented rules,
# independently of the kit, and prints the workflow document, a NUL byte and the parameter document.
# It knows the shapes the fixtures use: groups and plain parameters in the descriptions, int, float
# and point values.
import json, struct, sys
import xml.etree.ElementTree as ET

solution_path, description_path, functions_path = sys.argv[1:4]
descriptions = json.load(open(description_path, encoding='utf-8'))
functions = json.JSONDecoder().raw_decode(open(functions_path, encoding='utf-8').read())[0]
root = ET.parse(solution_path).getroot()

def f32(text): return struct.unpack('f', struct.pack('f', float(text)))[0]
def cut(text, sep): return [p.strip(' ') for p in text.split(sep)] if text else []
def piece(pieces, i): return pieces[i] if i < len(pieces) else ''
def text(e): return e.text if e is not None and e.text is not None else ''

def key_path(key, node=descriptions, path=()):
    if isinstance(node, dict):
        for k, v in node.items():
            if k == key: return list(path) + [k]
            found = key_path(key, v, path + (k,))
            if found: return found
    return None

def typed(name, value):
    kind = name.split('-')[0]
    if kind == 'int': return {name: int(value)}
    if kind == 'float': return {name: f32(value)}
    x, y = cut(value, ',')
    return {name: {'float-x': f32(x), 'float-y': f32(y)}}

def place(doc, keys, name, value):
    for k in keys: doc = doc.setdefault(k, {})
    doc.update(typed(name, value))

def defaults(node, father=()):
    for k, v in node.items():
        if k == 'description': continue
        if isinstance(v, dict): yield from defaults(v, father + (k,))
        else:
            defa = [p[5:] for p in v.split('#') if p.startswith('Defa=')]
            yield k, father, defa[0] if defa else ''

# ---- parameter document ----
params = None
def tool_params(nodes):
    global params
    for node in nodes.findall('Node') if nodes is not None else []:
        prop = node.find('Property')
        if prop is None or prop.find('Page') is None: continue
        method, uuid = node.get('Method', ''), node.get('Uuid', '')
        if method == 'vxLoopNode': tool_params(node.find('Nodes')); continue
        if method == 'vxConditionNode':
            for b in node.findall('Nodes'): tool_params(b)
            continue
        entry = functions.get(method, {})
        path = key_path(entry.get('id_map', '')) if entry.get('id_map', 'NULL') != 'NULL' else None
        if not path or len(path) != 3: continue
        if params is None: params = {}
        base = [path[0], path[1], path[2] + '@' + uuid]
        node_doc = params.setdefault(path[0], {}).setdefault(path[1], {}).setdefault(base[2], {})
        set_node = descriptions[path[0]][path[1]][path[2]]
        for name, father, value in defaults(set_node):
            place(node_doc, list(father), name.split('%')[0], value)
        for page in prop.findall('Page'):
            for group in page.findall('Group'):
                if group.get('Id') not in (None, method): continue
                for p in group.findall('Param'):
                    if p.get('Id') is None: continue
                    place(node_doc, [k for k in cut(p.get('Flags', ''), ',') if k], p.get('Id').split('%')[0], text(p))

setting = root.find('WorkflowSetting')
for wf in setting.findall('Workflow') if setting is not None else []:
    tool_params(wf.find('Nodes'))

# ---- workflow document ----
roi, toi = {}, {}

def settings(element):
    p = element.find('Property/Page/Group/Param')
    return json.loads(text(p)) if p is not None else None

def dep(value):
    parts = cut(value if isinstance(value, str) else '', '#')
    return piece(parts, 0) + '@' + piece(parts, 1)

def inp(name, type_, dt, dv): return {'name': name, 'type': type_, 'dep_type': dt, 'dep_value': dv}

def region_item(region, item):
    value = ''
    for it in cut(region, ';'):
        parts = cut(it, '#')
        if piece(parts, 0) == item: value = piece(parts, 1) + '#' + piece(parts, 2)
    return value

def commands(value, out):
    if isinstance(value, dict):
        for v in value.values(): commands(v, out)
        if 'Id' in value and 'Param' in value: out.append(value['Id'] + value['Param'] + ';')
    elif isinstance(value, list):
        for v in value: commands(v, out)

def tool(node, obj, out):
    method, uuid = obj['function_name'], obj['uuid']
    prop = node.find('Property')
    entry = functions.get(method, {})
    outputs = [{'name': o['id'], 'type': o['type']} for o in entry.get('output_params', [])]
    if method == 'vxCamera':
        cmd = ''.join(p.get('Id', '') + text(p) + ';' for g in prop.find('Page').findall('Group') for p in g.findall('Param'))
        obj['inputs'] = [inp(method, 'char*', 'FIXED', cmd[:-1])]
        obj['outputs'] = outputs
        out.append(obj); return True
    barcode = []
    if method == 'vxAIBD':
        for page in prop.findall('Page'):
            for g in page.findall('Group'):
                gid = g.get('Id', '')
                if gid in ('ID_Group_Area', 'vxKitInputs', 'vxAIBD'): continue
                for p in g.findall('Param'):
                    if p.text is None: continue
                    if gid in ('1D', '2D'): commands(json.loads(p.text), barcode)
                    else: barcode.append(p.get('Id', '') + p.text + ';')
    barcode = ''.join(barcode)[:-1]
    path = key_path(entry.get('id_map', ''))
    if path is None and entry.get('id_map', '') != method:
        return False
    sources, roi_ref, toi_ref = [], '', ''
    for page in prop.findall('Page'):
        if page.get('Id') != 'ID_Page_Setting': continue
        for g in page.findall('Group'):
            for p in g.findall('Param'):
                if g.get('Id') == 'vxKitInputs' and p.text is not None: sources.append((p.get('Id'), p.text))
                if g.get('Id') == 'ID_Group_Area' and p.get('Id') == 'vxKitROI' and not roi_ref: roi_ref = text(p)
                if g.get('Id') == 'ID_Group_Area' and p.get('Id') == 'vxKitTOI' and not toi_ref: toi_ref = text(p)
    inputs, has_toi = [], False
    for i in entry.get('input_params', []):
        iid, ity = i['id'], i['type']
        has_toi = has_toi or iid == 'vxKitTOI'
        if iid == method:
            inputs.append(inp(iid, ity, 'FIXED', path[1] + ',' + path[2] + '@' + uuid) if path and len(path) >= 3 else inp(iid, ity, 'NULL', ''))
            continue
        if iid == 'vxAIBDDecoder': inputs.append(inp(iid, ity, 'FIXED', barcode)); continue
        firsts = [cut(t, ':')[0] for s, t in sources if s == iid and cut(t, ':')]
        if not firsts: continue
        first = firsts[0]
        if first == 'VX_INPUT_IMAGE': inputs.append(inp(iid, ity, 'DEPENDENCY', 'SRC'))
        elif first in ('NULL', ''): inputs.append(inp(iid, ity, 'NULL', ''))
        elif iid in ('vxKitOutPutRlst', 'vxKitOutPutImage'): inputs.append(inp(iid, ity, 'FIXED', first))
        else:
            parts = cut(first, '#')
            if len(parts) != 2: return False
            inputs.append(inp(iid, ity, 'DEPENDENCY', parts[0] + '@' + parts[1]))
    if uuid in roi:
        own = ''.join(piece(cut(it, '#'), 1) + '#' + piece(cut(it, '#'), 2) + ';' for it in cut(roi[uuid], ';'))
        inputs.append(inp('vxKitROI', 'char*', 'FIXED', own[:-1]))
    elif roi_ref:
        u, item = piece(cut(roi_ref, '#'), 0), piece(cut(roi_ref, '#'), 1)
        dt, dv = ('DEPENDENCY', u + '@dynamic_roi') if item == 'dynamic_roi' else ('FIXED', region_item(roi.get(u, ''), item))
        inputs.append({'dep_type': dt, 'dep_value': dv, 'name': 'vxKitROI', 'type': 'char*'})
    else: inputs.append(inp('vxKitROI', 'char*', 'NULL', ''))
    if has_toi:
        if uuid in toi:
            parts = cut(toi[uuid], '#')
            inputs.append(inp('vxKitTOI', 'char*', 'FIXED', piece(parts, 1) + '#' + piece(parts, 2)))
        elif toi_ref:
            u, item = piece(cut(toi_ref, '#'), 0), piece(cut(toi_ref, '#'), 1)
            inputs.append(inp('vxKitTOI', 'char*', 'FIXED', region_item(toi.get(u, ''), item)))
        else: inputs.append(inp('vxKitTOI', 'char*', 'NULL', ''))
    obj['inputs'] = inputs
    obj['outputs'] = outputs
    out.append(obj)
    return True

def convert(nodes, dep_type, dep_value, out):
    if nodes is None: return False
    for node in nodes.findall('Node'):
        prop = node.find('Property')
        if prop is None or prop.find('Page') is None: continue
        obj = {'uuid': node.get('Uuid', ''), 'function_name': node.get('Method', ''),
               'condition_dep_type': dep_type, 'condition_dep_value': dep_value}
        method = obj['function_name']
        if method == 'vxLoopNode':
            c = (settings(node) or {}).get('conditions') or {}
            cond = c.get('condition', '')
            obj['loop_method'] = {'counter_type': 'FIXED', 'counter_value': json.dumps(c.get('counter'), separators=(',', ':')),
                                  'timer_type': 'FIXED', 'timer_value': json.dumps(c.get('timer'), separators=(',', ':')),
                                  'condition_type': 'DEPENDENCY',
                                  'condition_value': 'NULL' if cond in ('', 'NULL') else dep(cond)}
            body = []
            convert(node.find('Nodes'), 'NULL', '', body)
            obj['loop_nodes'] = {'nodes': body or None}
            out.append(obj)
        elif method == 'vxConditionNode':
            s = settings(node) or {}
            comps = [{'name': c['id'], 'type': c['type'], 'left_dep_type': 'DEPENDENCY', 'left_dep_value': dep(c['left_dep_value']),
                      'op': c['op'], 'right_dep_type': c['right_dep_type'],
                      'right_dep_value': dep(c['right_dep_value']) if c['right_dep_type'] == 'DEPENDENCY' else c['right_dep_value']}
                     for c in s.get('conditions', [])]
            if comps: obj['conditions'] = comps
            logics = []
            for e in s.get('logics', []):
                ids = cut(e['dep_ids'], '|')
                steps, left = [], ids[0]
                for k in range(1, len(ids)):
                    steps.append({'name': '%s_%d' % (e['id'], k), 'left': left, 'op': e['op'], 'right': ids[k]})
                    left = steps[-1]['name']
                logics.append(({'branch': steps} if steps else {}) | {'output_name': e['id']})
            obj['logics'] = logics
            branches, kinds = node.findall('Nodes'), []
            for b in branches:
                follows = piece(cut(settings(b)['conditions']['id'], '#'), 1)
                kind = b.get('DisplayName')
                kinds.append({'logic_type': 'IF', 'dep_value': follows} if kind == 'IF' else
                             {'logic_type': 'ELSE_IF', 'dep_value': follows} if kind == 'ELSE IF' else
                             {'logic_type': 'ELSE', 'dep_value': 'ELSE'})
            if kinds or not logics: obj['logic_branch'] = kinds
            out.append(obj)
            for b, k in zip(branches, kinds):
                convert(b, 'DEPENDENCY', obj['uuid'] + '@' + k['dep_value'], out)
        elif not tool(node, obj, out):
            return False
    return True

output = None
for g in root.find('OutputConfig/Config/Property/Page').findall('Group'):
    for p in g.findall('Param'):
        value = text(p)
        if p.get('Id') == 'output_image':
            if value in ('', 'NULL'): value = 'NULL'
            else:
                src = cut(piece(cut(value, '#'), 1), '.')
                value = 'SRC' if piece(src, 1) == 'VX_INPUT_IMAGE' else src[0] + '@' + src[1]
        output = output or {}
        output[p.get('Id', '')] = value

workflows = []
for wf in setting.findall('Workflow'):
    for kind, store, suffix in (('ROI', roi, ''), ('TOI', toi, '|0')):
        for n in wf.findall('ROIs/' + kind + '/Node'):
            if n.get('Uuid') is not None and n.text is not None: store[n.get('Uuid')] = n.text + suffix
    nodes = []
    convert(wf.find('Nodes'), 'NULL', '', nodes)
    workflows.append({k: wf.get(k, '') for k in ('DisplayName', 'Uuid', 'TriggerId', 'NeedFullResult')} | {'nodes': nodes or None})
document = ({'workflows': workflows} if workflows else {}) | {'OutputConfig': output}
dump = lambda d: json.dumps(d, indent=4, ensure_ascii=False).encode('utf-8')
sys.stdout.buffer.write(dump(document) + b'\0' + dump(params))
