<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ZDSettings</name>
    <message>
        <source>Language</source>
        <translation>简体中文</translation>
    </message>
</context>
<context>
    <name>ZDBQWidget</name>
    <message>
        <source>Decode</source>
        <translation>解码</translation>
    </message>
    <message>
        <source>Cell Contrast</source>
        <translation>单元对比度</translation>
    </message>
    <message>
        <source>Cell Modulation</source>
        <translation>单元调制</translation>
    </message>
    <message>
        <source>Reflectance Margin</source>
        <translation>反射余量</translation>
    </message>
    <message>
        <source>Fixed Pattern Damage</source>
        <translation>固定图形损伤</translation>
    </message>
    <message>
        <source>Format Info Damage</source>
        <translation>格式信息损伤</translation>
    </message>
    <message>
        <source>Version Info Damage</source>
        <translation>版本信息损伤</translation>
    </message>
    <message>
        <source>Axial Nonuniformity</source>
        <translation>轴向不一致性</translation>
    </message>
    <message>
        <source>Grid Nonuniformity</source>
        <translation>网格不一致性</translation>
    </message>
    <message>
        <source>Unused Err Correction</source>
        <translation>未使用纠错</translation>
    </message>
    <message>
        <source>Print Growth Horizontal</source>
        <translation>水平印刷增长</translation>
    </message>
    <message>
        <source>Print Growth Vertical</source>
        <translation>垂直印刷增长</translation>
    </message>
    <message>
        <source>Minimum Reflectance</source>
        <translation>最小反射率</translation>
    </message>
    <message>
        <source>Edge Determination</source>
        <translation>边缘确定</translation>
    </message>
    <message>
        <source>Symbol Contrast</source>
        <translation>符号对比度</translation>
    </message>
    <message>
        <source>Minimum Edge Contrast</source>
        <translation>最小边缘对比度</translation>
    </message>
    <message>
        <source>Modulation</source>
        <translation>调制</translation>
    </message>
    <message>
        <source>Quiet Zone</source>
        <translation>空白区</translation>
    </message>
    <message>
        <source>Decodability</source>
        <translation>可解码性</translation>
    </message>
    <message>
        <source>Defects</source>
        <translation>缺陷</translation>
    </message>
</context>
</TS>
