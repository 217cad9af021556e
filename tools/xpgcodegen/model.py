"""Reads and checks one unit description of generated element classes.

A unit is one or more TOML files: one holds [unit] (and [document] when the unit has one), any
of them adds enumerations, classes, hand-written classes and root members; types resolve across
the files and across the units a unit imports. A description error raises DescriptionError
naming the file and the line at fault (the member's own line in the compact form); the build
stops there.
"""

import glob
import os
import re
import tomllib

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
XML_NAME = re.compile(r"^[A-Za-z_][A-Za-z0-9_.\-]*(:[A-Za-z_][A-Za-z0-9_.\-]*)?$")
CPP_TYPE = re.compile(r"^[A-Za-z_:][A-Za-z0-9_:<>,* &]*$")

INT_UNSET = 0x7FFFFFF0
# Members every generated class has; a description member must not take these names.
RESERVED = {"CheckAssigned", "HandleElement", "HandleAttributes", "AfterTag", "WriteAttributes",
            "WriteElements", "Write", "Clear", "Assigned", "Available", "Owner", "AssignedBits",
            "SetAssignedBits", "ElementCount", "AttributeCount", "Text", "SetText"}


class DescriptionError(Exception):
    pass


def byte_sum(name):
    return sum(name.encode("ascii"))


def hash_b(name):
    """The multiplicative name hash of the XML runtime (XmlNameHashB)."""
    value, multiplier = 0, 63689
    for byte in name.encode("utf-8"):
        value = (value * multiplier + byte) & 0xFFFFFFFF
        multiplier = (multiplier * 378551) & 0xFFFFFFFF
    return value


def unit_files(main_path):
    """The files of the unit whose [unit] is in main_path: it and NAME.*.toml beside it."""
    folder, base = os.path.split(main_path)
    stem = os.path.splitext(base)[0]
    others = sorted(glob.glob(os.path.join(folder, glob.escape(stem) + ".*.toml")))
    return [main_path] + others


class Locator:
    """Maps the n-th [[class]], [[class.attr]], inline {..} of `attr = [...]` ... to its line."""

    INLINE_KEYS = {"attr": "class", "child": "class", "member": "root"}

    def __init__(self, path, text):
        self.path = path
        self.lines = {}
        self.counters = {}
        self.current = None  # the table the lines below belong to
        lines = text.splitlines()
        number = 0
        while number < len(lines):
            line = lines[number]
            header = re.match(r"^\s*\[\[?\s*([A-Za-z_.]+)\s*\]\]?", line)
            if header:
                self.table(header.group(1), number + 1)
                number += 1
                continue
            inline = re.match(r"^\s*(attr|child|member)\s*=\s*\[", line)
            if inline and self.current in (self.INLINE_KEYS[inline.group(1)],):
                number = self.inline(lines, number, inline.group(1), line.index("[", inline.end() - 1))
                continue
            number += 1

    def table(self, key, number):
        parent = key.rsplit(".", 1)[0] if "." in key else None
        if parent is not None:
            parent_index = self.counters.get(parent, 0) - 1
            index = self.counters.get((key, parent_index), 0)
            self.counters[(key, parent_index)] = index + 1
            self.lines[(key, parent_index, index)] = number
        else:
            index = self.counters.get(key, 0)
            self.counters[key] = index + 1
            self.lines[(key, index)] = number
            self.current = key

    def inline(self, lines, number, key, column):
        """Records the line of every inline table of the array that opens at (number, column);
        returns the index of the line after the array."""
        table = f"{self.current}.{key}"
        parent_index = self.counters.get(self.current, 0) - 1
        brackets = braces = 0
        quote = None
        row, col = number, column
        while row < len(lines):
            text = lines[row]
            while col < len(text):
                c = text[col]
                if quote:
                    if c == "\\" and quote == '"':
                        col += 1
                    elif c == quote:
                        quote = None
                elif c in "\"'":
                    quote = c
                elif c == "#":
                    break
                elif c == "[":
                    brackets += 1
                elif c == "]":
                    brackets -= 1
                    if brackets == 0:
                        return row + 1
                elif c == "{":
                    if brackets == 1 and braces == 0:
                        index = self.counters.get((table, parent_index), 0)
                        self.counters[(table, parent_index)] = index + 1
                        self.lines[(table, parent_index, index)] = row + 1
                    braces += 1
                elif c == "}":
                    braces -= 1
                col += 1
            row += 1
            col = 0
        return row

    def line(self, *key):
        return self.lines.get(tuple(key), 0)


class Ctx:
    def __init__(self, path, locator):
        self.path = path
        self.locator = locator

    def fail(self, line, message):
        raise DescriptionError(f"{self.path}:{line}: {message}")


def check_keys(ctx, line, table, allowed, what):
    for key in table:
        if key not in allowed:
            ctx.fail(line, f"unknown key '{key}' in {what}")


def check_hashes(ctx, line, table, name):
    """The hash oracle: a hash the description copies must be the name's."""
    if "hash" in table and table["hash"] != byte_sum(name):
        ctx.fail(line, f"hash of '{name}' is {byte_sum(name)}, the description says "
                       f"{table['hash']}")
    if "hash_b" in table and table["hash_b"] != hash_b(name):
        ctx.fail(line, f"hash_b of '{name}' is {hash_b(name)}, the description says "
                       f"{table['hash_b']}")


class Enum:
    def __init__(self, ctx, line, table, unit):
        check_keys(ctx, line, table, {"name", "prefix", "values", "keys"}, "enum")
        self.name = table.get("name", "")
        if not self.name.startswith("ST_") or not IDENT.match(self.name):
            ctx.fail(line, f"enum name '{self.name}' must be an ST_ identifier")
        self.values = table.get("values", [])
        if not self.values or not all(isinstance(v, str) and v for v in self.values):
            ctx.fail(line, f"enum {self.name} needs a list of non-empty values")
        if len({v.lower() for v in self.values}) != len(self.values):
            ctx.fail(line, f"enum {self.name} repeats a value (letter case aside)")
        initials = "".join(c.lower() for c in self.name[3:] if c.isupper())
        self.prefix = table.get("prefix", "st" + initials)
        self.keys = table.get("keys") or [self.prefix + v[0].upper() + v[1:] for v in self.values]
        if len(self.keys) != len(self.values):
            ctx.fail(line, f"enum {self.name}: keys and values differ in number")
        self.namespace = unit.namespace
        self.line = line
        self.ctx = ctx

    def ordinal(self, ctx, line, literal):
        if literal not in self.values:
            ctx.fail(line, f"'{literal}' is not a value of {self.name}")
        return self.values.index(literal)


ATTR_KINDS = {"string", "int", "uint", "int64", "hex", "float", "extended", "bool", "enum",
              "list", "datetime", "hexbinary", "adj"}
LIST_KINDS = {"string": "TStringXpgList", "bool": "TBooleanXpgList", "float": "TExtendedXpgList",
              "uint": "TLongwordXpgList", "datetime": "TTDateTimeXpgList"}


class Attr:
    KEYS = {"xml", "member", "type", "required", "default", "initial", "write_if", "count_if",
            "bit_if", "any_prefix", "bool_other", "hex_digits", "test", "hash", "hash_b",
            "keep_empty"}

    def __init__(self, ctx, line, table, unit):
        check_keys(ctx, line, table, self.KEYS, "attribute")
        self.line = line
        self.ctx = ctx
        self.xml = table.get("xml", "")
        if not XML_NAME.match(self.xml):
            ctx.fail(line, f"bad attribute name '{self.xml}'")
        check_hashes(ctx, line, table, self.xml)
        self.member = table.get("member") or member_from(self.xml)
        if not IDENT.match(self.member):
            ctx.fail(line, f"attribute {self.xml}: member '{self.member}' is no identifier")
        kind = table.get("type", "")
        self.enum_name = None
        self.list_kind = None
        if kind.startswith("enum:"):
            self.enum_name = kind[5:]
            kind = "enum"
        elif kind.startswith("list:"):
            self.list_kind = kind[5:]
            if self.list_kind not in LIST_KINDS:
                ctx.fail(line, f"attribute {self.xml}: unknown list type '{self.list_kind}'")
            kind = "list"
        if kind not in ATTR_KINDS:
            ctx.fail(line, f"attribute {self.xml}: unknown type '{table.get('type', '')}'")
        self.kind = kind
        self.required = bool(table.get("required", False))
        self.default = table.get("default")
        self.initial = table.get("initial")
        if kind == "list" and self.initial is not None:
            # A list starts with these items (and Clear puts them back).
            if self.list_kind != "string" or not isinstance(self.initial, list) or \
                    not all(isinstance(item, str) for item in self.initial):
                ctx.fail(line, f"attribute {self.xml}: a list's initial is a list of strings")
        self.write_if = table.get("write_if")
        self.count_if = table.get("count_if")
        self.bit_if = table.get("bit_if")
        self.any_prefix = bool(table.get("any_prefix", False))
        self.bool_other = table.get("bool_other", unit.bool_other)
        if self.bool_other not in ("false", "true", "default"):
            ctx.fail(line, f"attribute {self.xml}: bool_other is false, true or default")
        self.hex_digits = table.get("hex_digits", 6)
        self.test = table.get("test", True)
        # A text attribute that is written back when it was read or set, even empty.
        self.keep_empty = bool(table.get("keep_empty", False))
        if self.keep_empty and kind != "string":
            ctx.fail(line, f"attribute {self.xml}: keep_empty is for string attributes")
        self.tristate = kind == "bool" and self.default is None and unit.bool_optional == "tristate"
        self.enum = None

    def resolve(self, unit):
        if self.kind == "enum":
            self.enum = unit.find_enum(self.enum_name)
            if self.enum is None:
                self.ctx.fail(self.line, f"attribute {self.xml}: unknown enum '{self.enum_name}'")
            if self.default is not None:
                self.default = self.enum.ordinal(self.ctx, self.line, self.default)


def member_from(xml_name):
    local = xml_name.split(":")[-1]
    return local[:1].upper() + local[1:]


CHILD_OCCURS = {"single", "choice", "list", "text", "textlist", "stream", "group", "baselist",
                "hook"}
TEXT_KINDS = {"string", "int", "int64", "bool", "float", "datetime"}
WRITE_RULES = {"opt", "present", "always", "list_assigned"}
TEXT_WRITE = {"assigned", "always", "empty_tag", "empty_tag_alone"}


class Child:
    KEYS = {"xml", "member", "type", "occurs", "create", "write", "on_hit_clear", "on_hit_code",
            "choice", "stream_write", "stream_clear", "stream_count", "count_present", "hash",
            "hash_b", "preserve", "doc_events", "outer_events", "hook"}

    def __init__(self, ctx, line, table, unit):
        check_keys(ctx, line, table, self.KEYS, "child")
        self.line = line
        self.ctx = ctx
        self.occurs = table.get("occurs", "single")
        if self.occurs not in CHILD_OCCURS:
            ctx.fail(line, f"child: unknown occurs '{self.occurs}'")
        self.hook = table.get("hook")
        if self.occurs == "hook":
            # A hand-written method called at this place of WriteElements.
            if not self.hook or not IDENT.match(self.hook):
                ctx.fail(line, "a hook child names its method: hook = \"WriteSomething\"")
            self.xml = ""
            self.type_name = ""
            self.member = self.hook
            self.cls = None
            self.text_kind = None
            self.create = "parent"
            self.write = "opt"
            self.preserve = self.on_hit_clear = self.count_present = self.outer_events = False
            self.on_hit_code = self.choice = self.doc_events = None
            return
        self.xml = table.get("xml", "")
        if self.occurs not in ("group", "baselist") and not XML_NAME.match(self.xml):
            ctx.fail(line, f"bad element name '{self.xml}'")
        if self.xml:
            check_hashes(ctx, line, table, self.xml)
        self.type_name = table.get("type", "")
        if self.occurs == "group":
            default_member = re.sub(r"^(EG_|Group_)", "", self.type_name)
        else:
            default_member = member_from(self.xml) if self.xml else ""
        self.member = table.get("member") or default_member
        if not IDENT.match(self.member):
            ctx.fail(line, f"child {self.xml}: member '{self.member}' is no identifier")
        default_create = "parent" if self.occurs in ("list", "textlist", "stream", "group",
                                                     "baselist") else unit.create
        if self.occurs == "choice":
            default_create = "demand"
        self.create = table.get("create", default_create)
        if self.create not in ("parent", "demand"):
            ctx.fail(line, f"child {self.xml}: create is parent or demand")
        default_write = "assigned" if self.occurs == "text" else "opt"
        self.write = table.get("write", default_write)
        rules = TEXT_WRITE if self.occurs == "text" else WRITE_RULES
        if self.write not in rules:
            ctx.fail(line, f"child {self.xml}: unknown write rule '{self.write}'")
        self.preserve = bool(table.get("preserve", False))
        if self.preserve and self.occurs != "text":
            ctx.fail(line, f"child {self.xml}: preserve is for text children")
        self.on_hit_clear = bool(table.get("on_hit_clear", False))
        self.on_hit_code = table.get("on_hit_code")
        self.choice = table.get("choice")
        # An element whose presence is its value (no attributes, no children) counts 1 while
        # its object exists.
        self.count_present = bool(table.get("count_present", False))
        self.stream_write = table.get("stream_write", "assigned")
        if self.stream_write not in ("assigned", "always", "tags"):
            ctx.fail(line, f"child {self.xml}: stream_write is assigned, always or tags")
        self.stream_clear = table.get("stream_clear", "before")
        if self.stream_clear not in ("before", "after", "never"):
            ctx.fail(line, f"child {self.xml}: stream_clear is before, after or never")
        self.stream_count = table.get("stream_count", "event")
        if self.stream_count not in ("event", "probe", "always"):
            ctx.fail(line, f"child {self.xml}: stream_count is event, probe or always")
        self.doc_events = table.get("doc_events")
        if self.doc_events is not None:
            if self.occurs != "stream" or not IDENT.match(self.doc_events):
                ctx.fail(line, f"child {self.xml}: doc_events names the events of a stream")
            if unit.document is None and not unit.pending_document:
                ctx.fail(line, f"child {self.xml}: doc_events needs a [document]")
        self.outer_events = bool(table.get("outer_events", False))
        if self.outer_events and (self.occurs != "single" or self.create != "parent"):
            ctx.fail(line, f"child {self.xml}: outer_events is for single children created "
                           "with the parent")
        for key in ("stream_write", "stream_clear", "stream_count"):
            if key in table and self.occurs != "stream":
                ctx.fail(line, f"child {self.xml}: {key} is for streams")
        self.text_kind = None
        if self.occurs == "text":
            self.text_kind = self.type_name
            if self.text_kind not in TEXT_KINDS:
                ctx.fail(line, f"text child {self.xml}: type is one of {sorted(TEXT_KINDS)}")
        if self.occurs == "textlist" and self.type_name not in ("", "string"):
            ctx.fail(line, f"text list child {self.xml}: only string items")
        self.cls = None

    @property
    def has_object(self):
        return self.occurs in ("single", "choice", "list", "stream", "group", "baselist")

    def resolve(self, unit):
        if self.occurs == "baselist":
            return
        if not self.has_object:
            return
        self.cls = unit.find_class(self.type_name)
        if self.cls is None:
            self.ctx.fail(self.line, f"child {self.xml or self.member}: unknown type "
                                     f"'{self.type_name}'")
        if self.occurs == "group" and not self.cls.group:
            self.ctx.fail(self.line, f"group member {self.member}: {self.type_name} is not a group")
        if self.occurs != "group" and self.cls.group:
            self.ctx.fail(self.line, f"child {self.xml}: {self.type_name} is a group, use "
                                     "occurs=group")
        if (self.on_hit_clear or self.occurs == "stream") and not self.cls.clear:
            self.ctx.fail(self.line, f"child {self.xml}: {self.type_name} needs clear = true")


CLASS_NAME = re.compile(r"^(CT|EG|Group)_[A-Za-z0-9_]+$")
HOOKS = ("hook_after_tag", "hook_before_element", "hook_element", "hook_attribute",
         "hook_check_assigned",
         "hook_write_elements", "hook_clear", "hook_write_attributes", "replace_check_assigned",
         "replace_element", "replace_attributes", "replace_write_elements", "assigned_test")


FOREIGN_TYPE = "ssruntime::TXPGForeignAttributes"


class Cls:
    KEYS = {"name", "group", "text", "clear", "attr_dispatch", "miss", "counts", "attr",
            "child", "extra", "list_write_attributes", "doc", "check", "foreign"} | set(HOOKS)

    def __init__(self, ctx, line, table, unit, index):
        check_keys(ctx, line, table, self.KEYS, "class")
        self.line = line
        self.ctx = ctx
        self.unit = unit
        self.file = ctx.path
        self.handwritten = False
        self.type_name = table.get("name", "")
        if not CLASS_NAME.match(self.type_name):
            ctx.fail(line, f"class name '{self.type_name}' must be CT_..., EG_... or Group_...")
        self.group = bool(table.get("group", not self.type_name.startswith("CT_")))
        self.cpp = "T" + self.type_name
        self.text = table.get("text")
        if self.text not in (None, "string", "int"):
            ctx.fail(line, f"class {self.type_name}: text is string or int")
        self.clear = bool(table.get("clear", False))
        self.miss = table.get("miss", "null" if self.group else "report")
        if self.miss not in ("report", "null", "self"):
            ctx.fail(line, f"class {self.type_name}: miss is report, null or self")
        self.check = table.get("check", "members")
        if self.check not in ("members", "always"):
            ctx.fail(line, f"class {self.type_name}: check is members or always")
        self.list_write_attributes = table.get("list_write_attributes", "assigned")
        self.doc = table.get("doc", "")
        self.attrs = []
        for i, entry in enumerate(table.get("attr", [])):
            self.attrs.append(Attr(ctx, ctx.locator.line("class.attr", index, i) or line, entry,
                                   unit))
        self.children = []
        for i, entry in enumerate(table.get("child", [])):
            self.children.append(Child(ctx, ctx.locator.line("class.child", index, i) or line,
                                       entry, unit))
        default_dispatch = "first" if len(self.attrs) == 1 else "all"
        self.attr_dispatch = table.get("attr_dispatch", default_dispatch)
        if self.attr_dispatch not in ("first", "all"):
            ctx.fail(line, f"class {self.type_name}: attr_dispatch is first or all")
        counts = table.get("counts", [len(self.element_children), len(self.attrs)])
        self.element_count, self.attribute_count = counts
        self.hooks = {k: table[k] for k in HOOKS if k in table}
        for hook, name in self.hooks.items():
            if not IDENT.match(name):
                ctx.fail(line, f"class {self.type_name}: {hook} '{name}' is no identifier")
        for what in ("check_assigned", "write_elements"):
            if f"hook_{what}" in self.hooks and f"replace_{what}" in self.hooks:
                ctx.fail(line, f"class {self.type_name}: hook_{what} and replace_{what} exclude "
                               "each other")
        if "hook_clear" in self.hooks and not self.clear:
            ctx.fail(line, f"class {self.type_name}: hook_clear needs clear = true")
        self.extra = table.get("extra", [])
        # Attributes of other namespaces that the class does not model are kept as read and
        # written back after its own (generated members, no hand-written hooks).
        self.foreign = bool(table.get("foreign", False))
        if self.foreign:
            if "attr_dispatch" not in table:
                self.attr_dispatch = "all"
            taken = [h for h in ("hook_attribute", "hook_write_attributes", "hook_clear")
                     if h in self.hooks]
            if taken:
                ctx.fail(line, f"class {self.type_name}: foreign excludes {', '.join(taken)}")
            self.hooks["hook_attribute"] = "TakeForeign"
            self.hooks["hook_write_attributes"] = "WriteForeign"
            if self.clear:
                self.hooks["hook_clear"] = "ClearForeign"
            self.extra = self.extra + [
                f"{FOREIGN_TYPE} FForeign;",
                f"public: {FOREIGN_TYPE}& Foreign() {{ return FForeign; }}",
                f"const {FOREIGN_TYPE}& Foreign() const {{ return FForeign; }}"]
        self.used_in_list = False
        self.check_names()

    def check_names(self):
        ctx = self.ctx
        names = set()
        for attr in self.attrs:
            if attr.xml in names:
                ctx.fail(attr.line, f"class {self.type_name}: attribute '{attr.xml}' twice")
            names.add(attr.xml)
        names = set()
        for child in self.element_children:
            if child.xml in names:
                ctx.fail(child.line, f"class {self.type_name}: element '{child.xml}' twice")
            names.add(child.xml)
        seen = set()
        for member in self.attrs + [c for c in self.children if c.occurs != "hook"]:
            if member.member in RESERVED:
                ctx.fail(member.line, f"member name '{member.member}' is reserved")
            if member.member in seen:
                ctx.fail(member.line, f"class {self.type_name}: member '{member.member}' twice")
            seen.add(member.member)

    @property
    def element_children(self):
        return [c for c in self.children if c.occurs not in ("group", "baselist", "hook")]

    @property
    def groups(self):
        return [c for c in self.children if c.occurs == "group"]

    @property
    def has_elements(self):
        return bool([c for c in self.children if c.occurs != "baselist"]) or \
            "hook_write_elements" in self.hooks or "replace_write_elements" in self.hooks

    @property
    def qualified(self):
        return self.unit.namespace + "::" + self.cpp

    def cpp_in(self, unit):
        return self.cpp if self.unit is unit else self.qualified


class Handwritten:
    """A hand-written element class the description names, so generated parents can hold it.

    It offers the constructor (owner), CheckAssigned, Clear when `clear`, and
    `void Write(TXpgWriteXML&, std::string_view name)` writing the element under that name."""

    KEYS = {"name", "header", "clear", "doc"}

    def __init__(self, ctx, line, table, unit):
        check_keys(ctx, line, table, self.KEYS, "handwritten class")
        self.line = line
        self.ctx = ctx
        self.unit = unit
        self.file = ctx.path
        self.handwritten = True
        self.type_name = table.get("name", "")
        if not re.match(r"^CT_[A-Za-z0-9_]+$", self.type_name):
            ctx.fail(line, f"hand-written class name '{self.type_name}' must be CT_...")
        self.header = table.get("header", "")
        if not self.header.endswith(".h"):
            ctx.fail(line, f"hand-written class {self.type_name} names its header")
        self.clear = bool(table.get("clear", True))
        self.cpp = "T" + self.type_name
        self.group = False
        self.text = None
        self.attrs = []
        self.children = []
        self.hooks = {}
        self.used_in_list = False

    @property
    def qualified(self):
        return self.unit.namespace + "::" + self.cpp

    def cpp_in(self, unit):
        return self.cpp if self.unit is unit else self.qualified


class Root:
    def __init__(self):
        self.members = []

    def add(self, ctx, line, table, unit):
        check_keys(ctx, line, table, {"member"}, "root")
        for i, entry in enumerate(table.get("member", [])):
            child = Child(ctx, ctx.locator.line("root.member", 0, i) or line, entry, unit)
            if child.occurs != "single":
                ctx.fail(child.line, "root members are single elements")
            child.create = "parent"
            self.members.append(child)


class Document:
    KEYS = {"name", "getters", "reader", "root_class", "args", "members", "events", "empty",
            "base"}

    def __init__(self, ctx, line, table):
        check_keys(ctx, line, table, self.KEYS, "document")
        self.ctx = ctx
        self.name = table.get("name", "")
        if not self.name.startswith("TXPGDoc") or not IDENT.match(self.name):
            ctx.fail(line, f"document name '{self.name}' must start with TXPGDoc")
        self.getters = table.get("getters", {})
        self.reader = table.get("reader", "TXPGReader")
        # The document's base class (default-constructible, derived from TXPGDocBase).
        self.base = table.get("base", "ssruntime::TXPGDocBase")
        if not re.match(r"^[A-Za-z_]\w*(::[A-Za-z_]\w*)*$", self.base):
            ctx.fail(line, f"document base '{self.base}' is no C++ class name")
        self.root_class = bool(table.get("root_class", False))
        # The document element written when nothing is assigned (default: the first member).
        self.empty = table.get("empty")
        # Constructor arguments kept as members: {name, type}; a getter <Name>() each.
        self.args = []
        for arg in table.get("args", []):
            check_keys(ctx, line, arg, {"name", "type"}, "document argument")
            if not IDENT.match(arg.get("name", "")) or not CPP_TYPE.match(arg.get("type", "")):
                ctx.fail(line, f"document argument {arg}: name and C++ type")
            self.args.append(arg)
        self.members = table.get("members", [])
        # Events: {name, args}: SetOn<Name>(std::function<void(args)>) and On<Name>().
        self.events = []
        for event in table.get("events", []):
            check_keys(ctx, line, event, {"name", "args"}, "document event")
            if not IDENT.match(event.get("name", "")):
                ctx.fail(line, f"document event {event}: name is no identifier")
            self.events.append(event)
        self.line = line


class Unit:
    POLICY_KEYS = {"name", "namespace", "int_unset", "bool_optional", "bool_other", "enum_width",
                   "enum_unknown", "create", "includes", "enum_units", "class_units", "doc",
                   "namespaces"}
    TABLES = {"unit", "enum", "class", "root", "document", "handwritten"}

    def __init__(self, paths, loaded=None):
        if isinstance(paths, str):
            paths = [paths]
        self.paths = list(paths)
        files = []
        for path in self.paths:
            with open(path, "rb") as handle:
                raw = handle.read()
            try:
                text = raw.decode("utf-8")
                data = tomllib.loads(text)
            except (tomllib.TOMLDecodeError, UnicodeDecodeError) as error:
                raise DescriptionError(f"{path}:0: {error}") from error
            ctx = Ctx(path, Locator(path, text))
            for key in data:
                if key not in self.TABLES:
                    ctx.fail(0, f"unknown table '{key}'")
            files.append((path, ctx, data))
        mains = [f for f in files if "unit" in f[2]]
        if len(mains) != 1:
            message = "a unit has exactly one file with [unit]"
            if len(mains) > 1:
                second = mains[1][1]
                second.fail(second.locator.line("unit", 0), message)
            if files:
                files[0][1].fail(1, message)
            raise DescriptionError(f"?:0: {message}")
        self.main_path, ctx, data = mains[0]
        # The unit's file first, the others by name: the output does not depend on their order.
        files = [mains[0]] + sorted((f for f in files if f is not mains[0]), key=lambda f: f[0])
        self.paths = [f[0] for f in files]
        for path, other_ctx, other in files:
            if path != self.main_path and "document" in other:
                other_ctx.fail(other_ctx.locator.line("document", 0),
                               "[document] belongs in the file with [unit]")
        self.ctx = ctx
        unit = data["unit"]
        line = ctx.locator.line("unit", 0)
        check_keys(ctx, line, unit, self.POLICY_KEYS, "unit")
        self.name = unit.get("name") or os.path.splitext(os.path.basename(self.main_path))[0]
        self.namespace = unit.get("namespace", "")
        if not re.match(r"^[a-z_][a-zA-Z0-9_]*(::[a-zA-Z_][a-zA-Z0-9_]*)*$", self.namespace):
            ctx.fail(line, f"bad namespace '{self.namespace}'")
        self.int_unset = unit.get("int_unset", 0)
        self.bool_optional = unit.get("bool_optional", "false")
        if self.bool_optional not in ("false", "tristate"):
            ctx.fail(line, "bool_optional is false or tristate")
        self.bool_other = unit.get("bool_other", "false")
        self.enum_width = unit.get("enum_width", 8)
        if self.enum_width not in (8, 16):
            ctx.fail(line, "enum_width is 8 or 16")
        # Kept for descriptions written before every unit reported unknown literals: the
        # value is checked, the behaviour is the same (reported, the member keeps its value).
        self.enum_unknown = unit.get("enum_unknown", "report")
        if self.enum_unknown not in ("first", "raise", "report"):
            ctx.fail(line, "enum_unknown is report (first and raise are read as report)")
        self.create = unit.get("create", "parent")
        if self.create not in ("parent", "demand"):
            ctx.fail(line, "create is parent or demand")
        self.includes = list(unit.get("includes", []))
        self.doc = unit.get("doc", "")
        # Namespaces the unit's names belong to, by their usual prefixes ("" = no prefix).
        self.xml_namespaces = unit.get("namespaces", {})
        if not isinstance(self.xml_namespaces, dict) or not all(
                isinstance(v, str) and v and (k == "" or IDENT.match(k))
                for k, v in self.xml_namespaces.items()):
            ctx.fail(line, "namespaces maps usual prefixes to namespace names")

        loaded = loaded if loaded is not None else {}
        loaded[os.path.abspath(self.main_path)] = self
        self.imported = []  # units whose classes or enumerations this one uses
        self.foreign_enums = []
        self.foreign_classes = {}
        self.pending_document = "document" in data
        self.document = None
        for key, with_classes in (("enum_units", False), ("class_units", True)):
            for other_path in unit.get(key, []):
                full = os.path.normpath(os.path.join(os.path.dirname(self.main_path), other_path))
                if not os.path.exists(full):
                    ctx.fail(line, f"{key}: no file '{other_path}'")
                other = loaded.get(os.path.abspath(full))
                if other is None:
                    other = Unit(unit_files(full), loaded)
                if other not in self.imported:
                    self.imported.append(other)
                    self.foreign_enums.extend(other.enums)
                if with_classes:
                    for cls in other.classes + other.handwritten:
                        self.foreign_classes.setdefault(cls.type_name, cls)

        self.enums = []
        self.classes = []
        self.handwritten = []
        self.root = None
        for path, file_ctx, file_data in files:
            for i, entry in enumerate(file_data.get("enum", [])):
                self.enums.append(Enum(file_ctx, file_ctx.locator.line("enum", i), entry, self))
        keys = {}
        for enum in self.enums + self.foreign_enums:
            for key in enum.keys:
                if key.lower() in keys:
                    enum.ctx.fail(enum.line, f"enum key '{key}' also in {keys[key.lower()]}")
                keys[key.lower()] = enum.name
        names = {}
        for enum in self.enums:
            if enum.name in names:
                enum.ctx.fail(enum.line, f"enum {enum.name} twice")
            names[enum.name] = enum
        if "document" in data:
            self.document = Document(ctx, ctx.locator.line("document", 0), data["document"])
        for path, file_ctx, file_data in files:
            for i, entry in enumerate(file_data.get("class", [])):
                self.classes.append(Cls(file_ctx, file_ctx.locator.line("class", i), entry, self,
                                        i))
            for i, entry in enumerate(file_data.get("handwritten", [])):
                self.handwritten.append(Handwritten(
                    file_ctx, file_ctx.locator.line("handwritten", i), entry, self))
            if "root" in file_data:
                if self.root is None:
                    self.root = Root()
                self.root.add(file_ctx, file_ctx.locator.line("root", 0), file_data["root"], self)
        self.classes_by_type = {}
        for cls in self.classes + self.handwritten:
            if cls.type_name in self.classes_by_type:
                cls.ctx.fail(cls.line, f"class {cls.type_name} twice")
            self.classes_by_type[cls.type_name] = cls
        if self.document is not None and self.root is None:
            self.root = Root()  # the document elements come with the classes' files
        if self.root is not None and self.document is None:
            first = self.root.members[0] if self.root.members else None
            where, at = (first.ctx, first.line) if first else (ctx, 0)
            where.fail(at, "root members need a [document] in the file with [unit]")
        self.resolve()

    @property
    def files(self):
        return self.paths

    def find_enum(self, name):
        for enum in self.enums + self.foreign_enums:
            if enum.name == name:
                return enum
        return None

    def find_class(self, name):
        return self.classes_by_type.get(name) or self.foreign_classes.get(name)

    def resolve(self):
        for cls in self.classes:
            for attr in cls.attrs:
                attr.resolve(self)
            for child in cls.children:
                child.resolve(self)
                if child.occurs == "list":
                    if child.cls.unit is not self:
                        child.ctx.fail(child.line, f"child {child.xml}: a list of another "
                                                   "unit's class; list it in that unit")
                    child.cls.used_in_list = True
        if self.root:
            names = set()
            for member in self.root.members:
                member.resolve(self)
                if member.xml in names:
                    member.ctx.fail(member.line, f"root member '{member.xml}' twice")
                names.add(member.xml)
        if self.document:
            members = {m.member for m in self.root.members}
            if self.document.empty is not None and \
                    self.document.empty not in {m.xml for m in self.root.members}:
                self.ctx.fail(self.document.line, f"empty: no root member '{self.document.empty}'")
            for getter, member in self.document.getters.items():
                if member not in members:
                    self.ctx.fail(self.document.line, f"getter {getter}: no root member "
                                                      f"'{member}'")
        self.check_creation_cycles()

    def check_creation_cycles(self):
        # Children created with their parent must not lead back to the parent: the
        # constructor would recurse without end.
        def visit(cls, path):
            if cls.type_name in path:
                cls.ctx.fail(cls.line, "children created with the parent form a cycle: "
                             + " -> ".join(path + [cls.type_name]))
            for child in cls.children:
                if child.cls is not None and not child.cls.handwritten and \
                        child.create == "parent" and child.occurs in ("single", "group",
                                                                      "stream"):
                    visit(child.cls, path + [cls.type_name])
        for cls in self.classes:
            visit(cls, [])

    def doc_event_streams(self):
        """Stream children whose events live on the document, in description order."""
        found = []
        for cls in self.classes:
            for child in cls.children:
                if child.doc_events:
                    found.append(child)
        return found
