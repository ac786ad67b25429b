# Writes a large vision solution for the solution conversion benchmark:
#   make_solution.py OUT.xml WORKFLOWS NODES PARAMS TOOLS
# Each workflow holds NODES tool nodes of the generated tools vxTool0 … vxTool<TOOLS-1>, in blocks
# of ten: at the top level, in a loop, in a loop inside a loop, and in the IF and ELSE branches of a
# condition. Every tool node has PARAMS values of its own, input sources and a region.
import sys
from xml.sax.saxutils import escape

out, workflows, nodes, params, tools = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
w = []

def tool(wf, n):
    method = 'vxTool%d' % (n % tools)
    uuid = 'w%d_n%d' % (wf, n)
    prev = 'w%d_n%d' % (wf, max(n - 1, 0))
    values = ''.join('<Param Id="int-p%d" Flags="grp%d">%d</Param>' % (i, i // 10, i + 7) for i in range(params))
    sources = ''.join('<Param Id="in%d">%s#out%d:Image</Param>' % (i, prev, i % 5) for i in (1, 2, 4, 5))
    return ('<Node Uuid="%s" DisplayName="Tool %d" Method="%s" Index="%d" Type="0" DisplayNo="%d"><Property>'
            '<Page Id="ID_Page_Setting"><Group Id="vxKitInputs"><Param Id="in0">VX_INPUT_IMAGE</Param>%s</Group>'
            '<Group Id="ID_Group_Area"><Param Id="vxKitROI" Type="ROI">roi_w%d#%d</Param></Group>'
            '<Group Id="%s">%s</Group></Page></Property></Node>'
            % (uuid, n, method, n, n, sources, wf, n % 8, method, values))

def settings(text):
    return '<Property><Page><Group><Param Id="settings">%s</Param></Group></Page></Property>' % escape(text)

def loop(uuid, body):
    return ('<Node Uuid="%s" Method="vxLoopNode">%s<Nodes>%s</Nodes></Node>'
            % (uuid, settings('{"conditions": {"counter": 3, "timer": 0, "condition": "NULL"}}'), body))

def condition(uuid, dep, if_body, else_body):
    cond = ('{"conditions": [{"id": "c1", "type": "int", "left_dep_value": "%s#out0", "op": "GT", '
            '"right_dep_type": "FIXED", "right_dep_value": 1}], "logics": [{"id": "L1", "op": "AND", '
            '"dep_ids": "c1|c1"}]}' % dep)
    branch = lambda kind, follows, body: ('<Nodes Method="vxBranchNode" Uuid="%s_%s" DisplayName="%s">%s%s</Nodes>'
                                          % (uuid, kind, kind, settings('{"conditions": {"id": "%s"}}' % follows), body))
    return ('<Node Uuid="%s" Method="vxConditionNode">%s%s%s</Node>'
            % (uuid, settings(cond), branch('IF', uuid + '#L1', if_body), branch('ELSE', '', else_body)))

w.append('<?xml version="1.0" encoding="UTF-8"?>\n<Solution ZDVision="1.0"><WorkflowSetting>')
for wf in range(workflows):
    w.append('<Workflow Uuid="wf%d" DisplayName="Workflow %d" TriggerId="%d" NeedFullResult="1">' % (wf, wf, wf + 1))
    w.append('<ROIs><ROI><Node Uuid="roi_w%d">%s</Node></ROI></ROIs><Nodes>'
             % (wf, ';'.join('%d#rect#%d,%d,40,40' % (i, i, i) for i in range(8))))
    for block in range(0, nodes, 10):
        body = ''.join(tool(wf, n) for n in range(block, min(block + 10, nodes)))
        kind = (block // 10) % 4
        if kind == 1: body = loop('loop_w%d_%d' % (wf, block), body)
        elif kind == 2: body = loop('outer_w%d_%d' % (wf, block), loop('inner_w%d_%d' % (wf, block), body))
        elif kind == 3:
            half = ''.join(tool(wf, n) for n in range(block, min(block + 5, nodes)))
            rest = ''.join(tool(wf, n) for n in range(block + 5, min(block + 10, nodes)))
            body = condition('cond_w%d_%d' % (wf, block), 'w%d_n%d' % (wf, block), half, rest)
        w.append(body)
    w.append('</Nodes></Workflow>')
w.append('</WorkflowSetting><OutputConfig><Config Enable="1" Id="out"><Property><Page><Group>'
         '<Param Id="output_image">wf0#w0_n0.out0</Param><Param Id="image_saveenable">1</Param>'
         '</Group></Page></Property></Config></OutputConfig></Solution>')
open(out, 'w', encoding='utf-8').write(''.join(w))
