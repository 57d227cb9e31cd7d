#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Resource compiler: turns a resource script (res/alvora.rc) into a C++ source file that holds
every resource as bytes in the layouts of platform/base/resource_formats.h and registers them as
the module's resources.

Usage: rescomp.py SCRIPT OUTPUT.cpp [--depfile FILE] [--text NAME=TEXT]...

A --text NAME=TEXT gives a name that a control may use for its text in place of a quoted one
(the program's version, which the build knows).

The script is in the customary resource-script syntax (see res/README.md for the subset and its
style defaults). Errors are reported as "file:line: error: text" and exit with status 1; nothing
is written then.
"""

import os
import re
import struct
import sys


class ScriptError(Exception):
    def __init__(self, where, message):
        super().__init__(f"{where[0]}:{where[1]}: error: {message}")


# The customary values of the style and flag names a script may use.
SYMBOLS = {
    "WS_POPUP": 0x80000000, "WS_CHILD": 0x40000000, "WS_VISIBLE": 0x10000000,
    "WS_DISABLED": 0x08000000, "WS_CLIPSIBLINGS": 0x04000000, "WS_CLIPCHILDREN": 0x02000000,
    "WS_CAPTION": 0x00C00000, "WS_BORDER": 0x00800000, "WS_DLGFRAME": 0x00400000,
    "WS_VSCROLL": 0x00200000, "WS_HSCROLL": 0x00100000, "WS_SYSMENU": 0x00080000,
    "WS_GROUP": 0x00020000, "WS_TABSTOP": 0x00010000, "WS_NONAVDONEBUTTON": 0x00020000,
    "DS_ABSALIGN": 0x01, "DS_SYSMODAL": 0x02, "DS_3DLOOK": 0x04, "DS_FIXEDSYS": 0x08,
    "DS_NOFAILCREATE": 0x10, "DS_LOCALEDIT": 0x20, "DS_SETFONT": 0x40, "DS_MODALFRAME": 0x80,
    "DS_SETFOREGROUND": 0x200, "DS_CENTER": 0x800, "DS_SHELLFONT": 0x48,
    "WS_EX_DLGMODALFRAME": 0x1, "WS_EX_TOPMOST": 0x8, "WS_EX_TRANSPARENT": 0x20,
    "WS_EX_WINDOWEDGE": 0x100, "WS_EX_CLIENTEDGE": 0x200, "WS_EX_CONTEXTHELP": 0x400,
    "WS_EX_CONTROLPARENT": 0x10000, "WS_EX_STATICEDGE": 0x20000, "WS_EX_NODRAG": 0x40000000,
    "WS_EX_CAPTIONOKBTN": 0x80000000,
    "SS_LEFT": 0x0, "SS_CENTER": 0x1, "SS_RIGHT": 0x2, "SS_ICON": 0x3, "SS_LEFTNOWORDWRAP": 0xC,
    "SS_BITMAP": 0xE, "SS_NOPREFIX": 0x80, "SS_NOTIFY": 0x100, "SS_CENTERIMAGE": 0x200,
    "BS_PUSHBUTTON": 0x0, "BS_DEFPUSHBUTTON": 0x1, "BS_CHECKBOX": 0x2, "BS_AUTOCHECKBOX": 0x3,
    "BS_RADIOBUTTON": 0x4, "BS_3STATE": 0x5, "BS_AUTO3STATE": 0x6, "BS_GROUPBOX": 0x7,
    "BS_AUTORADIOBUTTON": 0x9, "BS_OWNERDRAW": 0xB, "BS_LEFT": 0x100, "BS_RIGHT": 0x200,
    "BS_CENTER": 0x300, "BS_TOP": 0x400, "BS_BOTTOM": 0x800, "BS_VCENTER": 0xC00,
    "BS_MULTILINE": 0x2000, "BS_NOTIFY": 0x4000,
    "ES_LEFT": 0x0, "ES_CENTER": 0x1, "ES_RIGHT": 0x2, "ES_MULTILINE": 0x4, "ES_UPPERCASE": 0x8,
    "ES_LOWERCASE": 0x10, "ES_PASSWORD": 0x20, "ES_AUTOVSCROLL": 0x40, "ES_AUTOHSCROLL": 0x80,
    "ES_NOHIDESEL": 0x100, "ES_READONLY": 0x800, "ES_WANTRETURN": 0x1000, "ES_NUMBER": 0x2000,
    "CBS_SIMPLE": 0x1, "CBS_DROPDOWN": 0x2, "CBS_DROPDOWNLIST": 0x3, "CBS_AUTOHSCROLL": 0x40,
    "CBS_OEMCONVERT": 0x80, "CBS_SORT": 0x100, "CBS_HASSTRINGS": 0x200,
    "CBS_NOINTEGRALHEIGHT": 0x400, "CBS_DISABLENOSCROLL": 0x800,
    "LBS_NOTIFY": 0x1, "LBS_SORT": 0x2, "LBS_NOREDRAW": 0x4, "LBS_MULTIPLESEL": 0x8,
    "LBS_OWNERDRAWFIXED": 0x10, "LBS_OWNERDRAWVARIABLE": 0x20, "LBS_HASSTRINGS": 0x40,
    "LBS_USETABSTOPS": 0x80, "LBS_NOINTEGRALHEIGHT": 0x100, "LBS_MULTICOLUMN": 0x200,
    "LBS_WANTKEYBOARDINPUT": 0x400, "LBS_EXTENDEDSEL": 0x800, "LBS_DISABLENOSCROLL": 0x1000,
    "IDOK": 1, "IDCANCEL": 2,
    # Languages and sublanguages of the LANGUAGE statement.
    "LANG_NEUTRAL": 0x00, "LANG_ENGLISH": 0x09, "LANG_GERMAN": 0x07, "LANG_FRENCH": 0x0C,
    "LANG_SPANISH": 0x0A, "LANG_PORTUGUESE": 0x16,
    "SUBLANG_NEUTRAL": 0x0, "SUBLANG_DEFAULT": 0x1, "SUBLANG_ENGLISH_US": 0x1,
    "SUBLANG_ENGLISH_UK": 0x2, "SUBLANG_GERMAN": 0x1, "SUBLANG_FRENCH": 0x1,
    "SUBLANG_SPANISH": 0x1, "SUBLANG_SPANISH_MODERN": 0x3, "SUBLANG_PORTUGUESE_BRAZILIAN": 0x1,
    "SUBLANG_PORTUGUESE": 0x2,
    # Soft-key menu bar words.
    "I_IMAGENONE": 0xFFFE, "NOMENU": 0xFFFF, "TBSTATE_ENABLED": 0x4, "TBSTYLE_BUTTON": 0x0,
    "TBSTYLE_DROPDOWN": 0x8, "TBSTYLE_AUTOSIZE": 0x10,
}

ENGLISH_US = 0x0409

RESOURCE_TYPES = {"BITMAP": 2, "ICON": 3, "MENU": 4, "DIALOG": 5, "STRING": 6, "RCDATA": 10,
                  "GROUP_ICON": 14}

CONTROL_ATOMS = {"BUTTON": 0x80, "EDIT": 0x81, "STATIC": 0x82, "LISTBOX": 0x83,
                 "SCROLLBAR": 0x84, "COMBOBOX": 0x85}

# Keyword controls: window class atom and the style bits the keyword stands for.
WS_CHILD_VISIBLE = 0x50000000
KEYWORD_CONTROLS = {
    "LTEXT": (0x82, 0x0 | 0x00020000), "CTEXT": (0x82, 0x1 | 0x00020000),
    "RTEXT": (0x82, 0x2 | 0x00020000), "PUSHBUTTON": (0x80, 0x0 | 0x00010000),
    "DEFPUSHBUTTON": (0x80, 0x1 | 0x00010000), "CHECKBOX": (0x80, 0x2 | 0x00010000),
    "AUTOCHECKBOX": (0x80, 0x3 | 0x00010000), "GROUPBOX": (0x80, 0x7),
    "EDITTEXT": (0x81, 0x00800000 | 0x00010000), "COMBOBOX": (0x85, 0x00010000),
    "LISTBOX": (0x83, 0x1 | 0x00800000), "ICON": (0x82, 0x3),
}
TEXTLESS_CONTROLS = {"EDITTEXT", "COMBOBOX", "LISTBOX"}

MENU_OPTIONS = {"GRAYED": 0x1, "INACTIVE": 0x2, "CHECKED": 0x8, "MENUBARBREAK": 0x20,
                "MENUBREAK": 0x40, "HELP": 0x4000}
MF_POPUP, MF_END, MF_SEPARATOR = 0x10, 0x80, 0x800


# ---------------------------------------------------------------------------------------------
# Tokens

TOKEN_RE = re.compile(r"""
    (?P<space>[ \t\r]+)
  | (?P<newline>\n)
  | (?P<linecomment>//[^\n]*)
  | (?P<blockcomment>/\*.*?\*/)
  | (?P<string>L?"(?:[^"\\\n]|\\.|"")*")
  | (?P<number>0[xX][0-9A-Fa-f]+[lLuU]*|[0-9]+[lLuU]*)
  | (?P<name>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>[,|+\-(){}~])
""", re.VERBOSE | re.DOTALL)


class Token:
    def __init__(self, kind, value, where, long_number=False):
        self.kind, self.value, self.where, self.long_number = kind, value, where, long_number

    def __repr__(self):
        return f"{self.kind}:{self.value!r}"


def unescape(body, where):
    out, i = [], 0
    escapes = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "a": "\a"}
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body):
                raise ScriptError(where, "a string ends in a backslash")
            n = body[i + 1]
            if n == "x":
                m = re.match(r"[0-9A-Fa-f]{1,4}", body[i + 2:])
                if not m:
                    raise ScriptError(where, "\\x needs hex digits")
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            if n not in escapes:
                raise ScriptError(where, f"unknown escape \\{n}")
            out.append(escapes[n])
            i += 2
        elif c == '"' and body[i + 1:i + 2] == '"':
            out.append('"')
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def tokenize(text, path, first_line=1):
    tokens, line, pos = [], first_line, 0
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise ScriptError((path, line), f"unexpected character {text[pos]!r}")
        kind, value = m.lastgroup, m.group(m.lastgroup)
        where = (path, line)
        if kind == "string":
            body = value[2:-1] if value.startswith("L") else value[1:-1]
            tokens.append(Token("string", unescape(body, where), where))
        elif kind == "number":
            digits = value.rstrip("lLuU")
            tokens.append(Token("number", int(digits, 0), where, "l" in value.lower()[len(digits):]))
        elif kind == "name":
            keyword = value.upper()
            if keyword == "BEGIN":
                tokens.append(Token("punct", "{", where))
            elif keyword == "END":
                tokens.append(Token("punct", "}", where))
            else:
                tokens.append(Token("name", value, where))
        elif kind == "punct":
            tokens.append(Token("punct", value, where))
        line += value.count("\n")
        pos = m.end()
    return tokens


# ---------------------------------------------------------------------------------------------
# Preprocessing: #include of headers (their #define lines), #define, #pragma; nothing else.

def preprocess(path, defines, seen, dependencies):
    """The tokens of the script. An included header gives only its #define lines; an included
    script (.rc) is read in place, between a "push" and a "pop" of the current language, so a
    LANGUAGE statement inside it ends with it."""
    real = os.path.realpath(path)
    if real in seen:
        return []
    seen.add(real)
    dependencies.append(real)
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as e:
        raise ScriptError((path, 0), f"cannot read: {e.strerror}")
    tokens, chunk, chunk_start = [], [], 1

    def flush(next_line):
        nonlocal chunk, chunk_start
        tokens.extend(tokenize("\n".join(chunk), path, chunk_start))
        chunk, chunk_start = [], next_line

    for number, raw in enumerate(lines, 1):
        stripped = raw.strip()
        where = (path, number)
        if stripped.startswith("#"):
            directive = stripped[1:].strip()
            m = re.match(r'include\s+"([^"]+)"', directive)
            if m:
                included = os.path.join(os.path.dirname(path), m.group(1))
                if not os.path.exists(included):
                    raise ScriptError(where, f"cannot find {m.group(1)}")
                inner = preprocess(included, defines, seen, dependencies)
                if included.lower().endswith(".rc"):
                    flush(number + 1)
                    tokens.append(Token("marker", "push", where))
                    tokens.extend(inner)
                    tokens.append(Token("marker", "pop", where))
                    continue
            elif directive.startswith("define"):
                m = re.match(r"define\s+([A-Za-z_][A-Za-z0-9_]*)\s+(.+?)\s*(//.*)?$", directive)
                if not m:
                    raise ScriptError(where, "a #define needs a name and a value")
                defines[m.group(1)] = evaluate(tokenize(m.group(2), path, number), defines, where)
            elif directive.startswith("pragma"):
                pass
            else:
                raise ScriptError(where, f"unsupported directive #{directive.split()[0]}")
            chunk.append("")
        else:
            chunk.append(raw)
    flush(len(lines) + 1)
    return tokens


def evaluate(tokens, defines, where):
    parser = Parser(tokens, defines)
    value = parser.number()
    if not parser.done():
        raise ScriptError(where, "unexpected text after a value")
    return value


# ---------------------------------------------------------------------------------------------
# Parsing

class Parser:
    def __init__(self, tokens, defines):
        self.tokens, self.pos, self.defines = tokens, 0, defines

    def done(self):
        return self.pos >= len(self.tokens)

    def where(self):
        if self.done():
            return self.tokens[-1].where if self.tokens else ("?", 0)
        return self.tokens[self.pos].where

    def peek(self, offset=0):
        i = self.pos + offset
        return self.tokens[i] if i < len(self.tokens) else None

    def next(self):
        if self.done():
            raise ScriptError(self.where(), "unexpected end of the script")
        token = self.tokens[self.pos]
        self.pos += 1
        return token

    def is_punct(self, value):
        t = self.peek()
        return t is not None and t.kind == "punct" and t.value == value

    def is_keyword(self, *words):
        t = self.peek()
        return t is not None and t.kind == "name" and t.value.upper() in words

    def expect(self, value):
        t = self.next()
        if t.kind != "punct" or t.value != value:
            raise ScriptError(t.where, f"expected '{value}', found {t.value!r}")

    def comma(self):
        if self.is_punct(","):
            self.pos += 1
            return True
        return False

    def string(self):
        t = self.next()
        if t.kind != "string":
            raise ScriptError(t.where, f"expected a quoted text, found {t.value!r}")
        return t.value

    # Values: numbers joined by | + -, with ( ), unary - and ~, and names of #defines and
    # built-in symbols. NOT x (inside styles) clears the bits of x: see style().
    def primary(self):
        t = self.next()
        if t.kind == "number":
            return t.value
        if t.kind == "name":
            if t.value in self.defines:
                return self.defines[t.value]
            if t.value in SYMBOLS:
                return SYMBOLS[t.value]
            raise ScriptError(t.where, f"unknown name {t.value}")
        if t.kind == "punct" and t.value == "(":
            value = self.number()
            self.expect(")")
            return value
        if t.kind == "punct" and t.value == "-":
            return -self.primary()
        if t.kind == "punct" and t.value == "~":
            return ~self.primary()
        raise ScriptError(t.where, f"expected a number, found {t.value!r}")

    def number(self):
        value = self.primary()
        while self.is_punct("|") or self.is_punct("+") or self.is_punct("-"):
            op = self.next().value
            rhs = self.primary()
            value = value | rhs if op == "|" else value + rhs if op == "+" else value - rhs
        return value

    def style(self):
        """A style: (bits to set, bits to clear)."""
        set_bits, clear_bits = 0, 0
        while True:
            if self.is_keyword("NOT"):
                self.pos += 1
                clear_bits |= self.primary() & 0xFFFFFFFF
            else:
                set_bits |= self.primary() & 0xFFFFFFFF
            if self.is_punct("|"):
                self.pos += 1
                continue
            return set_bits, clear_bits

    def resource_id(self):
        """A resource's name: a number (or defined name) or a text name, upper-cased."""
        t = self.next()
        if t.kind == "number":
            return t.value
        if t.kind == "name":
            if t.value in self.defines:
                return self.defines[t.value]
            return t.value.upper()
        if t.kind == "string":
            return t.value.upper()
        raise ScriptError(t.where, f"expected a resource name, found {t.value!r}")


def u16(text):
    return text.encode("utf-16-le")


def word(value, where):
    if not -0x8000 <= value <= 0xFFFF:
        raise ScriptError(where, f"{value} does not fit 16 bits")
    return struct.pack("<H", value & 0xFFFF)


def sz(text):
    return u16(text) + b"\0\0"


def name_or_ordinal(value):
    if isinstance(value, int):
        return struct.pack("<HH", 0xFFFF, value & 0xFFFF)
    return sz(value)


class Script:
    def __init__(self, path, texts=None):
        self.path = path
        self.folder = os.path.dirname(os.path.abspath(path))
        self.texts = dict(texts or {})
        self.defines = {}
        self.dependencies = []
        self.resources = []  # (type, name, language, bytes, where)
        self.strings = {}  # (language, number): (text, where)
        # Resources before any LANGUAGE statement are US English, as is customary.
        self.language = ENGLISH_US
        self.next_icon_image = 1

    def add(self, rtype, name, data, where, language=None):
        language = self.language if language is None else language
        for other_type, other_name, other_language, _, other_where in self.resources:
            if other_type == rtype and other_name == name and other_language == language:
                raise ScriptError(where, f"{name} is defined twice (first at "
                                  f"{os.path.basename(other_where[0])}:{other_where[1]})")
        self.resources.append((rtype, name, language, bytes(data), where))

    def file(self, relative, where):
        full = os.path.join(self.folder, relative)
        try:
            with open(full, "rb") as f:
                data = f.read()
        except OSError as e:
            raise ScriptError(where, f"cannot read {relative}: {e.strerror}")
        self.dependencies.append(os.path.realpath(full))
        return full, data

    def compile(self):
        tokens = preprocess(self.path, self.defines, set(), self.dependencies)
        p = Parser(tokens, self.defines)
        languages = []
        while not p.done():
            t = p.peek()
            if t.kind == "marker":
                p.next()
                if t.value == "push":
                    languages.append(self.language)
                else:
                    self.language = languages.pop()
                continue
            if p.is_keyword("LANGUAGE"):
                p.next()
                primary = p.number()
                p.expect(",")
                sub = p.number()
                if not 0 <= primary <= 0x3FF or not 0 <= sub <= 0x3F:
                    raise ScriptError(t.where, "LANGUAGE needs a language and a sublanguage")
                self.language = (sub << 10) | primary
                continue
            if p.is_keyword("STRINGTABLE"):
                p.next()
                self.string_table(p)
                continue
            where = p.where()
            name = p.resource_id()
            t = p.next()
            if t.kind != "name":
                raise ScriptError(t.where, f"expected a resource type, found {t.value!r}")
            kind = t.value.upper()
            if kind == "DIALOG":
                self.add(5, name, self.dialog(p), where)
            elif kind == "DIALOGEX":
                raise ScriptError(t.where, "use DIALOG with EXSTYLE: templates are DLGTEMPLATE")
            elif kind == "MENU":
                self.add(4, name, self.menu(p), where)
            elif kind == "BITMAP":
                full, data = self.file(p.string(), where)
                self.add(2, name, bitmap_from_xpm(read_xpm(full, data, where), where), where)
            elif kind == "ICON":
                self.icon(p, name, where)
            elif kind == "RCDATA":
                self.add(10, name, self.raw_data(p, where), where)
            else:
                type_name = kind if kind not in RESOURCE_TYPES else RESOURCE_TYPES[kind]
                if p.peek() is not None and p.peek().kind == "string":
                    _, data = self.file(p.string(), where)
                else:
                    data = self.raw_data(p, where)
                self.add(type_name, name, data, where)
        self.finish_strings()

    def raw_data(self, p, where):
        p.expect("{")
        data = bytearray()
        while not p.is_punct("}"):
            t = p.peek()
            if t.kind == "string":
                data += u16(p.next().value)
            else:
                is_long = t.kind == "number" and t.long_number
                value = p.number()
                data += struct.pack("<I", value & 0xFFFFFFFF) if is_long else word(value, t.where)
            if not p.comma() and not p.is_punct("}"):
                raise ScriptError(p.where(), "expected ',' between values")
        p.expect("}")
        return data

    def string_table(self, p):
        p.expect("{")
        while not p.is_punct("}"):
            where = p.where()
            number = p.number()
            p.comma()
            text = p.string()
            if not 0 <= number <= 0xFFFF:
                raise ScriptError(where, f"string number {number} out of range")
            if (self.language, number) in self.strings:
                raise ScriptError(where, f"string {number} is defined twice")
            if text == "":
                raise ScriptError(where, "an empty string cannot be loaded; leave it out")
            self.strings[(self.language, number)] = (text, where)
        p.expect("}")

    def finish_strings(self):
        blocks = {}
        for (language, number), (text, where) in self.strings.items():
            blocks.setdefault((language, number // 16 + 1), {})[number % 16] = (text, where)
        for language, block in sorted(blocks):
            data = bytearray()
            strings = blocks[(language, block)]
            for index in range(16):
                text, _ = strings.get(index, ("", None))
                units = u16(text)
                data += struct.pack("<H", len(units) // 2) + units
            where = min(w for _, w in strings.values())
            self.add(6, block, data, where, language)

    def dialog(self, p):
        where = p.where()
        x, y, cx, cy = self.numbers(p, 4, leading_comma=False)
        style, ex_style, caption, font, menu, wclass = None, 0, "", None, 0, 0
        while not p.is_punct("{"):
            t = p.next()
            key = t.value.upper() if t.kind == "name" else None
            if key == "STYLE":
                bits, clear = p.style()
                style = bits & ~clear
            elif key == "EXSTYLE":
                bits, clear = p.style()
                ex_style = bits & ~clear
            elif key == "CAPTION":
                caption = p.string()
            elif key == "FONT":
                size = p.number()
                p.comma()
                font = (size, p.string())
            elif key == "MENU":
                menu = p.resource_id()
            elif key == "CLASS":
                wclass = p.resource_id()
            else:
                raise ScriptError(t.where, f"unknown dialog statement {t.value!r}")
        if style is None:
            style = 0x80000000 | 0x00800000 | 0x00080000  # WS_POPUP | WS_BORDER | WS_SYSMENU
        if caption:
            style |= 0x00C00000
        if font:
            style |= 0x40
        p.expect("{")
        items = []
        while not p.is_punct("}"):
            items.append(self.control(p))
        p.expect("}")
        data = bytearray(struct.pack("<IIHhhhh", style, ex_style, len(items), x, y, cx, cy))
        data += name_or_ordinal(menu) if menu else b"\0\0"
        data += name_or_ordinal(wclass) if wclass else b"\0\0"
        data += sz(caption)
        if font:
            data += word(font[0], where) + sz(font[1])
        for item in items:
            while len(data) % 4:
                data += b"\0"
            data += item
        return data

    def numbers(self, p, count, leading_comma=True):
        values = []
        for i in range(count):
            if i > 0 or leading_comma:
                p.expect(",")
            where = p.where()
            value = p.number()
            if not -0x8000 <= value <= 0x7FFF:
                raise ScriptError(where, f"{value} does not fit a dialog coordinate")
            values.append(value)
        return values

    def control(self, p):
        t = p.next()
        if t.kind != "name":
            raise ScriptError(t.where, f"expected a control, found {t.value!r}")
        kind = t.value.upper()
        ex_style = 0
        if kind == "CONTROL":
            text = self.control_text(p)
            p.expect(",")
            cid = p.number()
            p.expect(",")
            cls = p.string()
            atom = CONTROL_ATOMS.get(cls.upper())
            wclass = atom if atom is not None else cls
            p.expect(",")
            bits, clear = p.style()
            style = (WS_CHILD_VISIBLE | bits) & ~clear
            x, y, cx, cy = self.numbers(p, 4)
            if p.comma():
                bits, clear = p.style()
                ex_style = bits & ~clear
        elif kind in KEYWORD_CONTROLS:
            atom, base = KEYWORD_CONTROLS[kind]
            wclass = atom
            text = "" if kind in TEXTLESS_CONTROLS else self.control_text(p)
            if kind not in TEXTLESS_CONTROLS:
                p.expect(",")
            cid = p.number()
            if kind == "ICON":
                x, y = self.numbers(p, 2)
                cx, cy = self.numbers(p, 2) if p.is_punct(",") else (0, 0)
            else:
                x, y, cx, cy = self.numbers(p, 4)
            bits, clear = (0, 0)
            if p.comma():
                bits, clear = p.style()
                if p.comma():
                    ex_bits, ex_clear = p.style()
                    ex_style = ex_bits & ~ex_clear
            style = WS_CHILD_VISIBLE | base | bits
            if kind == "COMBOBOX" and not (bits & 0x3):
                style |= 0x1  # CBS_SIMPLE unless a combo kind is named
            style &= ~clear
        else:
            raise ScriptError(t.where, f"unknown control {t.value!r}")
        if not -1 <= cid <= 0xFFFF:
            raise ScriptError(t.where, f"control number {cid} out of range")
        data = bytearray(struct.pack("<IIhhhhH", style & 0xFFFFFFFF, ex_style & 0xFFFFFFFF,
                                     x, y, cx, cy, cid & 0xFFFF))
        data += name_or_ordinal(wclass)
        data += name_or_ordinal(text)
        data += b"\0\0"  # no creation data
        return bytes(data)

    def control_text(self, p):
        t = p.peek()
        if t is not None and t.kind == "string":
            return p.next().value
        if t is not None and t.kind == "name" and t.value in self.texts:
            return self.texts[p.next().value]
        return p.number() & 0xFFFF  # an icon or bitmap resource number

    def menu(self, p):
        data = bytearray(struct.pack("<HH", 0, 0))
        items = self.menu_level(p)
        if not items:
            raise ScriptError(p.where(), "a menu needs at least one item")
        data += self.menu_bytes(items)
        return data

    def menu_level(self, p):
        p.expect("{")
        items = []
        while not p.is_punct("}"):
            t = p.next()
            key = t.value.upper() if t.kind == "name" else None
            if key == "MENUITEM":
                if p.is_keyword("SEPARATOR"):
                    p.next()
                    items.append((MF_SEPARATOR, 0, "", None))
                    continue
                text = p.string()
                p.expect(",")
                command = p.number()
                flags = self.menu_options(p)
                if not 0 < command <= 0xFFFF:
                    raise ScriptError(t.where, f"command {command} out of range")
                items.append((flags, command, text, None))
            elif key == "POPUP":
                text = p.string()
                flags = self.menu_options(p) | MF_POPUP
                children = self.menu_level(p)
                if not children:
                    raise ScriptError(t.where, f"pop-up {text!r} has no items")
                items.append((flags, 0, text, children))
            else:
                raise ScriptError(t.where, f"expected MENUITEM or POPUP, found {t.value!r}")
        p.expect("}")
        return items

    def menu_options(self, p):
        flags = 0
        while p.comma():
            t = p.next()
            if t.kind != "name" or t.value.upper() not in MENU_OPTIONS:
                raise ScriptError(t.where, f"unknown menu option {t.value!r}")
            flags |= MENU_OPTIONS[t.value.upper()]
        return flags

    def menu_bytes(self, items):
        data = bytearray()
        for index, (flags, command, text, children) in enumerate(items):
            if index == len(items) - 1:
                flags |= MF_END
            data += struct.pack("<H", flags)
            if not flags & MF_POPUP:
                data += struct.pack("<H", command)
            data += sz(text)
            if children:
                data += self.menu_bytes(children)
        return data

    def icon(self, p, name, where):
        images = []
        while True:
            full, data = self.file(p.string(), where)
            images.append(read_xpm(full, data, where))
            if not p.comma():
                break
        sizes = [(img["width"], img["height"]) for img in images]
        if len(set(sizes)) != len(sizes):
            raise ScriptError(where, "an icon group has two images of the same size")
        directory = bytearray(struct.pack("<HHH", 0, 1, len(images)))
        for img in images:
            if img["width"] > 255 or img["height"] > 255:
                raise ScriptError(where, "icon images are at most 255 pixels")
            bits, image = icon_image_from_xpm(img, where)
            number = self.next_icon_image
            self.next_icon_image += 1
            self.add(3, number, image, where)
            directory += struct.pack("<BBBBHHIH", img["width"], img["height"],
                                     2 if bits == 1 else 0, 0, 1, bits, len(image), number)
        self.add(14, name, directory, where)


# ---------------------------------------------------------------------------------------------
# Pictures: XPM (the text form of the bitmaps and icons) to device-independent bitmaps.

NAMED_COLOURS = {"black": (0, 0, 0), "white": (255, 255, 255)}


def read_xpm(path, data, where):
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError:
        raise ScriptError(where, f"{os.path.basename(path)} is not a text picture")
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.DOTALL)
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', text)
    name = os.path.basename(path)
    if not strings:
        raise ScriptError(where, f"{name}: no picture data")
    head = strings[0].split()
    if len(head) < 4 or not all(v.isdigit() for v in head[:4]):
        raise ScriptError(where, f"{name}: the first line must be 'width height colours chars'")
    width, height, ncolours, cpp = (int(v) for v in head[:4])
    if width <= 0 or height <= 0 or ncolours <= 0 or cpp <= 0 or ncolours > 256:
        raise ScriptError(where, f"{name}: bad picture size or colour count")
    if len(strings) != 1 + ncolours + height:
        raise ScriptError(where, f"{name}: expected {ncolours} colours and {height} rows")
    palette, keys = {}, []
    for line in strings[1:1 + ncolours]:
        key, rest = line[:cpp], line[cpp:].split()
        if len(rest) != 2 or rest[0] != "c":
            raise ScriptError(where, f"{name}: colour line {line!r} must be 'chars c #RRGGBB'")
        value = rest[1]
        if value.lower() == "none":
            colour = None
        elif re.fullmatch(r"#[0-9A-Fa-f]{6}", value):
            colour = tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
        elif value.lower() in NAMED_COLOURS:
            colour = NAMED_COLOURS[value.lower()]
        else:
            raise ScriptError(where, f"{name}: unknown colour {value!r}")
        if key in palette:
            raise ScriptError(where, f"{name}: colour key {key!r} is defined twice")
        palette[key] = colour
        keys.append(key)
    rows = []
    for y, line in enumerate(strings[1 + ncolours:]):
        if len(line) != width * cpp:
            raise ScriptError(where, f"{name}: row {y} is not {width} pixels wide")
        row = []
        for x in range(width):
            key = line[x * cpp:(x + 1) * cpp]
            if key not in palette:
                raise ScriptError(where, f"{name}: row {y} uses the unknown colour {key!r}")
            row.append(palette[key])
        rows.append(row)
    colours = [palette[k] for k in keys if palette[k] is not None]
    ordered = []
    for c in colours:
        if c not in ordered:
            ordered.append(c)
    return {"width": width, "height": height, "rows": rows, "colours": ordered,
            "transparent": any(palette[k] is None for k in keys), "name": name}


def pack_rows(rows, bits, index_of):
    """Bottom-up rows of palette indices, each padded to 4 bytes."""
    out = bytearray()
    for row in reversed(rows):
        line, acc, nbits = bytearray(), 0, 0
        for pixel in row:
            acc = (acc << bits) | index_of(pixel)
            nbits += bits
            if nbits == 8:
                line.append(acc)
                acc, nbits = 0, 0
        if nbits:
            line.append(acc << (8 - nbits))
        while len(line) % 4:
            line.append(0)
        out += line
    return out


def colour_table(colours, entries):
    table = bytearray()
    for i in range(entries):
        r, g, b = colours[i] if i < len(colours) else (0, 0, 0)
        table += bytes((b, g, r, 0))
    return table


def info_header(width, height, bits, image_size, colours_used):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 0, 0,
                       colours_used, 0)


def bitmap_from_xpm(img, where):
    if img["transparent"]:
        raise ScriptError(where, f"{img['name']}: a bitmap has no transparent colour")
    colours = img["colours"]
    # Two colours give a 1-bit bitmap with the colours in the order the picture lists them;
    # anything else an 8-bit one with a full 256-colour table.
    bits = 1 if len(colours) <= 2 else 8
    entries = 2 if bits == 1 else 256
    pixels = pack_rows(img["rows"], bits, colours.index)
    return (info_header(img["width"], img["height"], bits, len(pixels), entries)
            + colour_table(colours, entries) + pixels)


def icon_image_from_xpm(img, where):
    colours = img["colours"]
    bits = 1 if len(colours) <= 2 else 8
    entries = 2 if bits == 1 else 256
    if bits == 1 and len(colours) < 2:
        colours = colours + [(255, 255, 255) if colours != [(255, 255, 255)] else (0, 0, 0)]
    xor = pack_rows(img["rows"], bits, lambda c: 0 if c is None else colours.index(c))
    mask = pack_rows(img["rows"], 1, lambda c: 1 if c is None else 0)
    header = info_header(img["width"], img["height"] * 2, bits, len(xor) + len(mask), entries)
    return bits, header + colour_table(colours, entries) + xor + mask


# ---------------------------------------------------------------------------------------------
# Output

def cpp_string(text):
    return 'u"' + "".join(c if c.isalnum() or c in "_ -" else f"\\u{ord(c):04x}" for c in text) + '"'


def write_cpp(script, out):
    lines = [
        f"// Generated by tools/rescomp/rescomp.py from {os.path.basename(script.path)}. "
        "Do not edit; edit the script.",
        '#include "platform/base/resource.h"',
        "",
        "namespace {",
        "",
    ]
    entries = []
    for index, (rtype, name, language, data, where) in enumerate(script.resources):
        lines.append(f"// {rtype} {name} language 0x{language:04x} ({where[0].split('/')[-1]}:"
                     f"{where[1]}), {len(data)} bytes")
        lines.append(f"alignas(8) const BYTE kData{index}[] = {{")
        padded = data if data else b"\0"
        for start in range(0, len(padded), 16):
            chunk = padded[start:start + 16]
            lines.append("    " + ", ".join(f"0x{b:02x}" for b in chunk) + ",")
        lines.append("};")
        type_id, type_name = (rtype, "nullptr") if isinstance(rtype, int) else (0, cpp_string(rtype))
        name_id, name_str = (name, "nullptr") if isinstance(name, int) else (0, cpp_string(name))
        entries.append(f"    {{{type_id}, {type_name}, {name_id}, {name_str}, kData{index}, "
                       f"{len(data)}, 0x{language:04x}}},")
    lines.append("")
    lines.append("const alvora::ResourceEntry kEntries[] = {")
    lines += entries
    lines.append("};")
    lines.append("")
    lines.append("const alvora::ResourceTable kTable = {kEntries, sizeof kEntries / sizeof "
                 "kEntries[0]};")
    lines.append("")
    lines.append("// Runs when the executable starts, before main: linking this object is all it "
                 "takes to have the resources.")
    lines.append("struct Registrar {")
    lines.append("  Registrar() { alvora::RegisterResourceTable(&kTable); }")
    lines.append("} registrar;")
    lines.append("")
    lines.append("}  // namespace")
    lines.append("")
    text = "\n".join(lines)
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, out)


def main(argv):
    args = argv[1:]
    depfile = None
    if "--depfile" in args:
        i = args.index("--depfile")
        depfile = args[i + 1]
        del args[i:i + 2]
    texts = {}
    while "--text" in args:
        i = args.index("--text")
        name, equals, text = args[i + 1].partition("=") if i + 1 < len(args) else ("", "", "")
        if not equals or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
            print("rescomp.py: --text needs NAME=TEXT", file=sys.stderr)
            return 2
        texts[name] = text
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    script = Script(args[0], texts)
    try:
        script.compile()
    except ScriptError as e:
        print(e, file=sys.stderr)
        return 1
    write_cpp(script, args[1])
    if depfile:
        with open(depfile, "w", encoding="utf-8") as f:
            deps = " ".join(d.replace(" ", "\\ ") for d in script.dependencies)
            f.write(f"{args[1]}: {deps}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
