#!/usr/bin/env python3
"""The public declarations of the SDK's headers, and the ones a page leaves out.

A small reader of the declarations that sdk/ostrevin/*.h have, not of C++
at large: namespaces, classes and structs (a template's specialisation
named with its arguments, `ArrayWrapper<PriWrapper>`) with their public
members, enums with their enumerators, typedefs and `using` names, free
functions and variables, and macros. A function-like macro's body is read
as declarations too, so that what it defines (a module's exports) counts
as declared by the header. Forward declarations, `static_assert`, bodies
and initialisers declare nothing of their own. Overloads share one name.

A page mentions a declaration when its name stands as a word (not part of
a longer identifier) in the right section: each header has a section whose
heading names its file (`cvar.h`), each class a section inside it whose
heading names the class; a member is looked for in its class's section,
anything else in its header's.

    sdk_declarations.py PAGE HEADER...   names what PAGE leaves out
"""

import os
import re
import sys

TOKEN = re.compile(r'"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'|[A-Za-z_]\w*|\d[\w.]*|::|.', re.S)
ACCESS = ("public", "private", "protected")


class Declaration:
    """One declared name: `scope` is the class it is a member of (or None),
    `kind` what it is, `header` the file's name."""

    def __init__(self, header, kind, name, scope=None, namespace=""):
        self.header, self.kind, self.name, self.scope = header, kind, name, scope
        self.namespace = namespace

    def qualified(self):
        return f"{self.scope}::{self.name}" if self.scope else self.name

    def full(self):
        """The name with its namespace, for messages."""
        return self.namespace + self.qualified()

    def key(self):
        return (self.header, self.kind, self.qualified())

    def __repr__(self):
        return f"{self.kind} {self.qualified()}"


def strip_comments(text):
    """The text without its comments, strings and characters kept whole."""
    out, i = [], 0
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    for m in pattern.finditer(text):
        out.append(text[i:m.start()])
        piece = m.group(0)
        out.append(" " if piece.startswith("/") else piece)
        i = m.end()
    out.append(text[i:])
    return "".join(out)


def split_preprocessor(text):
    """(code without directives, [(directive, rest of its line)]), with
    continued lines joined."""
    code, directives = [], []
    lines = text.replace("\\\n", " ").split("\n")
    for line in lines:
        m = re.match(r"\s*#\s*(\w+)(.*)", line)
        if m:
            directives.append((m.group(1), m.group(2).strip()))
        else:
            code.append(line)
    return "\n".join(code), directives


def tokens(code):
    return [t for t in TOKEN.findall(code) if not t.isspace()]


def skip_group(toks, i, opening, closing):
    """The index after the group that opens at toks[i]."""
    depth = 0
    while i < len(toks):
        if toks[i] == opening:
            depth += 1
        elif toks[i] == closing:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def top_level_assignment(statement):
    """The index of the "=" that starts an initialiser (outside brackets,
    not the name operator=), or None."""
    depth = 0
    for i, t in enumerate(statement):
        if t in "(<[":
            depth += 1
        elif t in ")>]":
            depth -= 1
        elif t == "=" and depth == 0 and (i == 0 or statement[i - 1] != "operator"):
            return i
    return None


def is_function(statement):
    """Whether the declaration declares a function, not a variable (a
    pointer to a function, (*name)(...), is a variable)."""
    return "(" in statement and statement[statement.index("(") + 1:][:1] != ["*"]


def declarator_name(statement):
    """The name a declaration (without its body or initialiser) declares."""
    angle = paren = 0
    for i, t in enumerate(statement):
        if t == "operator":
            rest = statement[i + 1:]
            end = rest.index("(", 1) if "(" in rest[1:] else len(rest)
            # operator= and operator() are one word; operator bool is two
            return "operator" + (" " if re.match(r"\w", rest[0]) else "") + "".join(rest[:end])
        if t == "<" and paren == 0:
            angle += 1
        elif t == ">" and paren == 0:
            angle -= 1
        elif t == "(" and angle == 0:
            if paren == 0:
                if i + 1 < len(statement) and statement[i + 1] == "*":
                    return statement[i + 2]  # a pointer to a function: (*name)(...)
                name = statement[i - 1]
                return "~" + name if i >= 2 and statement[i - 2] == "~" else name
            paren += 1
        elif t == ")" and angle == 0:
            paren -= 1
    names = [t for t in statement if re.match(r"[A-Za-z_]\w*$", t)]
    return names[-1] if names else None


class Reader:
    def __init__(self, header):
        self.header = header
        self.found = []
        self.namespace = ""  # of the scope being read: "Ostrevin::Plugin::"

    def add(self, kind, name, scope=None):
        self.found.append(Declaration(self.header, kind, name, scope, self.namespace))

    def scope(self, toks, i, end, cls=None, public=True):
        """Reads the declarations of toks[i:end]: a namespace's (cls None)
        or a class's, whose members are kept while `public`."""
        statement = []
        while i < end:
            t = toks[i]
            if cls and t in ACCESS and i + 1 < end and toks[i + 1] == ":":
                public = t == "public"
                i += 2
                continue
            if t == "namespace" and not statement:
                j = i + 1
                while toks[j] != "{":
                    j += 1
                close = skip_group(toks, j, "{", "}")
                outer = self.namespace
                self.namespace += "".join(toks[i + 1:j]) + "::"
                self.scope(toks, j + 1, close - 1)
                self.namespace = outer
                i = close
                continue
            if t == "template" and not statement:
                i = skip_group(toks, i + 1, "<", ">")
                continue
            if t in ("class", "struct") and not statement:
                i = self.record(toks, i, end, cls, public)
                continue
            if t == "enum" and not statement:
                i = self.enum(toks, i, cls, public)
                continue
            if t == "{":
                close = skip_group(toks, i, "{", "}")
                if top_level_assignment(statement) is None:  # a body ends the declaration
                    self.declaration(statement, cls, public)
                    statement = []
                    i = close + 1 if close < end and toks[close] == ";" else close
                    continue
                statement.extend(toks[i:close])
                i = close
                continue
            if t == ";":
                self.declaration(statement, cls, public)
                statement = []
            else:
                statement.append(t)
            i += 1
        return i

    def declaration(self, statement, cls, public):
        if not statement or not public or statement[0] == "static_assert":
            return
        if statement[0] == "typedef":
            self.add("type", declarator_name(statement), cls)
            return
        if statement[0] == "using" and "=" in statement:
            self.add("type", statement[1], cls)
            return
        cut = top_level_assignment(statement)
        if cut is not None:
            statement = statement[:cut]  # an initialiser, or "= 0" of a pure virtual function
        name = declarator_name(statement)
        if name is None:
            return
        if cls:
            base = cls.split("<")[0].split("::")[-1]
            kind = ("constructor" if name == base else "destructor" if name == "~" + base
                    else "operator" if name.startswith("operator")
                    else "function" if is_function(statement) else "data")
        else:
            kind = "function" if is_function(statement) else "variable"
        self.add(kind, name, cls)

    def record(self, toks, i, end, cls, public):
        """A class or struct at toks[i]; the index after it."""
        j = i + 1
        name = []
        while j < end and toks[j] not in ("{", ";", ":"):
            if toks[j] == "<":
                close = skip_group(toks, j, "<", ">")
                name.append("".join(toks[j:close]))
                j = close
                continue
            name.append(toks[j])
            j += 1
        if j >= end or toks[j] == ";":
            return j + 1  # a forward declaration
        while toks[j] != "{":
            j += 1  # the bases
        named = [n for n in name if n != "final"]
        full = named[-1] if not named[-1].startswith("<") else named[-2] + named[-1]
        close = skip_group(toks, j, "{", "}")
        if public:
            self.add("class", full, cls)
            self.scope(toks, j + 1, close - 1, cls=full, public=toks[i] == "struct")
        return close + 1 if close < end and toks[close] == ";" else close

    def enum(self, toks, i, cls, public):
        j = i + 1
        name = None
        while toks[j] not in ("{", ";"):
            if re.match(r"[A-Za-z_]\w*$", toks[j]) and toks[j] not in ("class", "struct"):
                name = toks[j]
            j += 1
        if toks[j] == ";":
            return j + 1
        close = skip_group(toks, j, "{", "}")
        if public:
            if name:
                self.add("type", name, cls)
            expect = True
            depth = 0
            for t in toks[j + 1:close - 1]:
                if t in "({<":
                    depth += 1
                elif t in ")}>":
                    depth -= 1
                elif t == "," and depth == 0:
                    expect = True
                elif expect and re.match(r"[A-Za-z_]\w*$", t):
                    self.add("enumerator", t, cls)
                    expect = False
        return close + 1 if close < len(toks) and toks[close] == ";" else close


def read_header(name, text):
    """The public declarations of one header's text, in order."""
    code, directives = split_preprocessor(strip_comments(text))
    reader = Reader(name)
    for directive, rest in directives:
        if directive != "define":
            continue
        m = re.match(r"(\w+)(\([^)]*\))?\s*(.*)", rest)
        reader.add("macro", m.group(1))
        if m.group(2):
            body = tokens(m.group(3))
            reader.scope(body + [";"], 0, len(body) + 1)
    reader.scope(tokens(code), 0, len(tokens(code)))
    seen, unique = set(), []
    for d in reader.found:
        if d.key() not in seen:
            seen.add(d.key())
            unique.append(d)
    return unique


def sections(page):
    """[(level, heading, text of the section, its sub-sections included)]."""
    lines = page.split("\n")
    heads = [(n, len(m.group(1)), m.group(2)) for n, line in enumerate(lines)
             for m in [re.match(r"(#+)\s+(.*)", line)] if m]
    found = []
    for k, (n, level, heading) in enumerate(heads):
        stop = next((m for m, lv, _ in heads[k + 1:] if lv <= level), len(lines))
        found.append((level, heading, "\n".join(lines[n + 1:stop])))
    return found


def mentions(text, name):
    return re.search(r"(?<!\w)" + re.escape(name) + r"(?!\w)", text) is not None


def section_of(candidates, name):
    """The first section whose heading names `name` as a word of its own
    (not a template's argument: `PriWrapper` is not named by a heading of
    `ArrayWrapper<PriWrapper>`)."""
    pattern = re.compile(r"(?<![\w<])" + re.escape(name) + r"(?![\w<])")
    return next((s for s in candidates if pattern.search(s[1])), None)


def missing(page, declarations):
    """What the page leaves out: one sentence per declaration."""
    faults = []
    all_sections = sections(page)
    headers = sorted({d.header for d in declarations})
    for header in headers:
        own = [d for d in declarations if d.header == header]
        section = section_of(all_sections, header)
        if section is None:
            faults.append(f"no section whose heading names {header}, for its {len(own)} declarations")
            continue
        inner = [s for s in sections(section[2])]
        for d in own:
            if d.scope is None and d.kind != "class":
                if not mentions(section[2], d.name):
                    faults.append(f"{header}: {d.kind} {d.full()} is not mentioned in the section of {header}")
                continue
            cls = d.qualified() if d.kind == "class" else d.scope
            short = cls.split("::")[-1]
            place = section_of(inner, short)
            if place is None:
                if d.kind == "class":
                    faults.append(f"{header}: class {d.full()} has no section of its own in that of {header}")
                continue
            if d.kind != "class" and not mentions(place[2], d.name):
                faults.append(f"{header}: {d.kind} {d.full()} is not mentioned in the section of {short}")
    return faults


def read_headers(paths):
    declarations = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            declarations.extend(read_header(os.path.basename(path), f.read()))
    return declarations


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().split("\n")[-1].strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        page = f.read()
    declarations = read_headers(sys.argv[2:])
    faults = missing(page, declarations)
    for fault in faults:
        print(f"{sys.argv[1]}: {fault}")
    print(f"{len(declarations)} public declarations, {len(faults)} not on the page")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
