"""The table-driven round-trip test of one unit: per element class, every attribute given a value
other than its initial one is written and read back equal, and every attribute left at its
initial value is not written (required ones are)."""

from emit import RT, attr_initial, banner, q


def test_value(attr, unit):
    """(setter statement, comparison) for a value other than the initial one, or None."""
    member = attr.member
    same = f"a.{member}() == b.{member}()"
    kind = attr.kind
    if kind in ("string", "hexbinary", "adj"):
        return f"e.Set{member}(\"v<&>\\\"1\");", same
    if kind in ("int", "hex", "uint", "int64"):
        initial = attr_initial(attr, unit).rstrip("u").replace("std::int64_t{", "").rstrip("}")
        value = 8 if initial == "7" else 7
        return f"e.Set{member}({value});", same
    if kind in ("float", "extended", "datetime"):
        value = 2.5 if attr_initial(attr, unit) == "1.5" else 1.5
        return f"e.Set{member}({value});", same
    if kind == "bool":
        if attr.tristate:
            return f"e.Set{member}(1);", same
        return f"e.Set{member}({'false' if attr.default else 'true'});", same
    if kind == "enum":
        initial = int(attr_initial(attr, unit))
        for ordinal in range(len(attr.enum.values)):
            if ordinal != initial:
                return f"e.Set{member}({ordinal});", same
        return None
    if kind == "list" and attr.list_kind == "string":
        return (f"e.{member}().Add(\"a\"); e.{member}().Add(\"b\");",
                f"a.{member}().GetDelimitedText() == b.{member}().GetDelimitedText()")
    return None


def emit_test(unit, include_dir):
    description = unit.main_path
    header = f"{include_dir}/{unit.name}.h" if include_dir else f"{unit.name}.h"
    out = [banner(description, "round-trip test of the attributes of " + unit.name)]
    out.append(f'#include "{header}"')
    out.append('#include "spreadsheet/runtime/tests/XpgTestSupport.h"')
    out.append("")
    out.append("#include <gtest/gtest.h>")
    out.append("")
    out.append("namespace {")
    out.append("")
    for cls in unit.classes:
        if cls.group or not cls.attrs:
            continue
        cases = []
        for attr in cls.attrs:
            if not attr.test:
                continue
            value = test_value(attr, unit)
            if value is None:
                continue
            setter, same = value
            if attr.write_if:
                initial = "Unchecked"
            elif attr.required:
                initial = "Written"
            else:
                initial = "NotWritten"
            cases.append((attr.xml, setter, same, initial))
        if not cases:
            continue
        out.append(f"TEST({unit.name}RoundTrip, {cls.type_name}) {{")
        out.append(f"  using T = {unit.namespace}::{cls.cpp};")
        out.append(f"  using TCase = {RT}TXpgAttributeCase<T>;")
        out.append("  const std::vector<TCase> cases = {")
        for name, setter, same, initial in cases:
            out.append(f"      {{{q(name)}, [](T& e) {{ {setter} }},")
            out.append(f"       [](const T& a, const T& b) {{ return {same}; }}, "
                       f"TCase::{initial}}},")
        out.append("  };")
        out.append(f"  {RT}XpgCheckAttributeRoundTrip<T>(cases);")
        out.append("}")
        out.append("")
    out.append("}  // namespace")
    return "\n".join(out) + "\n"
