// The theme written into a workbook that brings none of its own.
#include "spreadsheet/core/model/Xc12FileData5.h"

#include <string>

namespace sscore {

namespace {

// Lines as written; joined with CR LF.
constexpr const char* kThemeLines[] = {
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)",
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme">)",
    "\t<a:themeElements>",
    "\t\t<a:clrScheme name=\"Office\">",
    "\t\t\t<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>",
    "\t\t\t<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>",
    "\t\t\t<a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>",
    "\t\t\t<a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2>",
    "\t\t\t<a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>",
    "\t\t\t<a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2>",
    "\t\t\t<a:accent3><a:srgbClr val=\"9BBB59\"/></a:accent3>",
    "\t\t\t<a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4>",
    "\t\t\t<a:accent5><a:srgbClr val=\"4BACC6\"/></a:accent5>",
    "\t\t\t<a:accent6><a:srgbClr val=\"F79646\"/></a:accent6>",
    "\t\t\t<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink>",
    "\t\t\t<a:folHlink><a:srgbClr val=\"800080\"/></a:folHlink>",
    "\t\t</a:clrScheme>",
    "\t\t<a:fontScheme name=\"Office\">",
    "\t\t\t<a:majorFont>",
    "\t\t\t\t<a:latin typeface=\"Cambria\"/>",
    "\t\t\t\t<a:ea typeface=\"\"/>",
    "\t\t\t\t<a:cs typeface=\"\"/>",
    "\t\t\t\t<a:font script=\"Arab\" typeface=\"Times New Roman\"/>",
    "\t\t\t\t<a:font script=\"Hebr\" typeface=\"Times New Roman\"/>",
    "\t\t\t\t<a:font script=\"Thai\" typeface=\"Tahoma\"/>",
    "\t\t\t\t<a:font script=\"Viet\" typeface=\"Times New Roman\"/>",
    "\t\t\t</a:majorFont>",
    "\t\t\t<a:minorFont>",
    "\t\t\t\t<a:latin typeface=\"Calibri\"/>",
    "\t\t\t\t<a:ea typeface=\"\"/>",
    "\t\t\t\t<a:cs typeface=\"\"/>",
    "\t\t\t\t<a:font script=\"Arab\" typeface=\"Arial\"/>",
    "\t\t\t\t<a:font script=\"Hebr\" typeface=\"Arial\"/>",
    "\t\t\t\t<a:font script=\"Thai\" typeface=\"Tahoma\"/>",
    "\t\t\t\t<a:font script=\"Viet\" typeface=\"Arial\"/>",
    "\t\t\t</a:minorFont>",
    "\t\t</a:fontScheme>",
    "\t\t<a:fmtScheme name=\"Office\">",
    "\t\t\t<a:fillStyleLst>",
    "\t\t\t\t<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>",
    "\t\t\t\t<a:gradFill rotWithShape=\"1\"><a:gsLst>"
    "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/></a:schemeClr></a:gs>"
    "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:tint val=\"15000\"/></a:schemeClr></a:gs>"
    "</a:gsLst><a:lin ang=\"16200000\" scaled=\"1\"/></a:gradFill>",
    "\t\t\t\t<a:gradFill rotWithShape=\"1\"><a:gsLst>"
    "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:shade val=\"50000\"/></a:schemeClr></a:gs>"
    "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"100000\"/></a:schemeClr></a:gs>"
    "</a:gsLst><a:lin ang=\"16200000\" scaled=\"0\"/></a:gradFill>",
    "\t\t\t</a:fillStyleLst>",
    "\t\t\t<a:lnStyleLst>",
    "\t\t\t\t<a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill><a:prstDash val=\"solid\"/></a:ln>",
    "\t\t\t\t<a:ln w=\"25400\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill><a:prstDash val=\"solid\"/></a:ln>",
    "\t\t\t\t<a:ln w=\"38100\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill><a:prstDash val=\"solid\"/></a:ln>",
    "\t\t\t</a:lnStyleLst>",
    "\t\t\t<a:effectStyleLst>",
    "\t\t\t\t<a:effectStyle><a:effectLst/></a:effectStyle>",
    "\t\t\t\t<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"40000\" dist=\"23000\" "
    "dir=\"5400000\" rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha val=\"35000\"/>"
    "</a:srgbClr></a:outerShdw></a:effectLst></a:effectStyle>",
    "\t\t\t\t<a:effectStyle><a:effectLst><a:outerShdw blurRad=\"40000\" dist=\"23000\" "
    "dir=\"5400000\" rotWithShape=\"0\"><a:srgbClr val=\"000000\"><a:alpha val=\"35000\"/>"
    "</a:srgbClr></a:outerShdw></a:effectLst></a:effectStyle>",
    "\t\t\t</a:effectStyleLst>",
    "\t\t\t<a:bgFillStyleLst>",
    "\t\t\t\t<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>",
    "\t\t\t\t<a:solidFill><a:schemeClr val=\"phClr\"><a:tint val=\"95000\"/></a:schemeClr>"
    "</a:solidFill>",
    "\t\t\t\t<a:gradFill rotWithShape=\"1\"><a:gsLst>"
    "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:tint val=\"80000\"/></a:schemeClr></a:gs>"
    "<a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"30000\"/></a:schemeClr></a:gs>"
    "</a:gsLst><a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" "
    "b=\"50000\"/></a:path></a:gradFill>",
    "\t\t\t</a:bgFillStyleLst>",
    "\t\t</a:fmtScheme>",
    "\t</a:themeElements>",
    "\t<a:objectDefaults/>",
    "\t<a:extraClrSchemeLst/>",
    "</a:theme>",
};

}  // namespace

const std::string& BuiltInTheme() {
  static const std::string text = [] {
    std::string joined;
    for (const char* line : kThemeLines) joined.append(line).append("\r\n");
    return joined;
  }();
  return text;
}

}  // namespace sscore
