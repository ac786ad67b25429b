# Builds the service-unit document that a workflow of a camera, an OCR parser, an AIBD with AI
# detection, a Digimarc and a second OCR parser node must give, from the documented layout tables,
# and prints it as compact JSON.
import json, sys
def block(kind):
    option = {}
    if kind == 2: option['aimID'] = False
    option['badReadString'] = ''
    if kind == 2:
        for name in ['codeID', 'decodeTime', 'length', 'outputRaw', 'position', 'ppm', 'roiIndex']: option[name] = False
    if kind == 3: option['outputRaw'] = False
    return {'outerFilter': {'type': 'None'}, 'outputOption': option}
def unit(i, name, attr, pre, last):
    return {'customAttrJson': attr, 'id': i, 'imgRotateAngle': 0, 'indexPreImgSU': 0, 'indexPreParamSU': pre,
            'indexPreProcessPU': -1, 'isOutputNode': last, 'listRoiId': [], 'name': name,
            'needUpdateImgCtrl': False, 'saveInputImg': False, 'saveOutputImg': False}
image = {'id': 0, 'name': 'NAME_SERVICE_UNIT_GET_IMG'}
retry = {'retryForCode': True, 'retryOvertimeMs': 300}
ocr = [image, unit(1, 'NAME_SERVICE_UNIT_GENERAL_OCR', {}, -1, True)]
ai = [image, unit(1, 'NAME_SERVICE_UNIT_AI_DETECT_BARCODE', {}, -1, False),
      unit(2, 'NAME_SERVICE_UNIT_AI_DECODE', {'frameLimit': 3}, 1, True)]
dm = [image, unit(1, 'NAME_SERVICE_UNIT_DIGIMARC_DEC', retry, -1, True)]
procedures = [(ocr, '数字OCR识别'), (ai, 'AI条码位置检测+AI解码'), (dm, 'digimarc解码'), (ocr, '数字OCR识别')]
doc = {'globalConfig': {'needFullResult': True, 'configGeneralOcr': block(1), 'configAIDecode': block(2),
                        'configCodeDetect': block(1), 'configDigimarcDec': block(3)},
       'sopGroup': [{'ServiceUnits': u, 'sopID': i, 'sopName': n} for i, (u, n) in enumerate(procedures)],
       'trigTag': 1}
sys.stdout.buffer.write(json.dumps([doc], separators=(',', ':'), ensure_ascii=False).encode('utf-8'))
