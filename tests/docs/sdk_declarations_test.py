#!/usr/bin/env python3
"""The reader of the SDK's declarations (sdk_declarations.py), on small
headers with each form the SDK's headers use, and on what a page must
mention of them."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sdk_declarations  # noqa: E402


def declared(text):
    return [repr(d) for d in sdk_declarations.read_header("x.h", text)]


class ReadHeader(unittest.TestCase):
    # (what the header has, its text, the declarations it gives)
    CASES = [
        ("a class's public members only, overloads once, its body skipped",
         """class API Thing {
            public:
                explicit Thing(int h);
                Thing& operator=(const Thing& other);
                ~Thing();
                explicit operator bool() const;
                int operator()(int a) const;
                void set(int v);
                void set(std::string v);  // an overload
                int handle() const { return h_; }
            private:
                int h_;
            };""",
         ["class Thing", "constructor Thing::Thing", "operator Thing::operator=", "destructor Thing::~Thing",
          "operator Thing::operator bool", "operator Thing::operator()", "function Thing::set", "function Thing::handle"]),
        ("a struct's members are public; a pointer to a function is data; static_assert declares nothing",
         """struct Record {
                int version;
                const char* name;
                void (*done)();
            };
            static_assert(sizeof(Record) > 0, "a text; with a semicolon {");""",
         ["class Record", "data Record::version", "data Record::name", "data Record::done"]),
        ("namespaces, a typedef, enums named and not, a forward declaration",
         """class Later;
            namespace Outer { namespace Inner {
            typedef unsigned long Id;
            enum { VERSION = 95 };
            enum Kind { KIND_ONE = 1, KIND_TWO = (1 << 2) };
            } }""",
         ["type Id", "enumerator VERSION", "type Kind", "enumerator KIND_ONE", "enumerator KIND_TWO"]),
        ("a template's specialisation, a base, default arguments and a pure virtual function",
         """template <typename T> class Array;
            template <> class API Array<Item> : public Base {
            public:
                int Count() const;
                void call(std::function<void(std::vector<int>)> f, std::string d = "", bool b = true);
                virtual void draw() = 0;
            };""",
         ["class Array<Item>", "function Array<Item>::Count", "function Array<Item>::call",
          "function Array<Item>::draw"]),
        ("macros, and what a function-like macro's body declares",
         """#if defined(_WIN32)
            #  define EXPORT __declspec(dllexport)
            #else
            #  define EXPORT
            #endif
            // #define NOT_A_MACRO in a comment
            #define MAKE(type, text) \\
                static std::shared_ptr<type> instance; \\
                extern "C" EXPORT int entry() { return instance ? 1 : 0; } \\
                extern "C" EXPORT const Record record = { 1, text, &entry }""",
         ["macro EXPORT", "macro MAKE", "variable instance", "function entry", "variable record"]),
    ]

    def test_cases(self):
        for what, text, expected in self.CASES:
            with self.subTest(what):
                self.assertEqual(declared(text), expected)

    def test_namespace_in_full_names(self):
        found = sdk_declarations.read_header("x.h", "namespace A { namespace B { class C { public: void f(); }; } }")
        self.assertEqual([d.full() for d in found], ["A::B::C", "A::B::C::f"])


class Missing(unittest.TestCase):
    HEADER = """#define MARK 1
        typedef int Id;
        class Pri { public: int Get(); };
        template <> class Array<Pri> { public: int Count(); Pri Get(int i); };"""

    # (the page, what it is said to leave out)
    CASES = [
        ("# x.h\nMARK, Id\n## `Pri`\n`Get`\n## `Array<Pri>`\n`Count`, `Get`\n", []),
        ("# other.h\nMARK Id\n", ["no section whose heading names x.h, for its 7 declarations"]),
        ("# x.h\nId\n## Pri\nGet\n## Array<Pri>\nCount Get\n",
         ["x.h: macro MARK is not mentioned in the section of x.h"]),
        # A member named only in another class's section, or as part of a
        # longer word, is not mentioned; a heading of Array<Pri> is not Pri's.
        ("# x.h\nMARK Id\n## Array<Pri>\nCount Get\n",
         ["x.h: class Pri has no section of its own in that of x.h"]),
        ("# x.h\nMARK Id\n## Pri\nGetter\n## Array<Pri>\nCount Get\n",
         ["x.h: function Pri::Get is not mentioned in the section of Pri"]),
        ("# x.h\nMARK Id\n## Pri\nGet\n## Array<Pri>\nCount\n# y.h\nGet\n",
         ["x.h: function Array<Pri>::Get is not mentioned in the section of Array<Pri>"]),
    ]

    def test_cases(self):
        declarations = sdk_declarations.read_header("x.h", self.HEADER)
        for page, expected in self.CASES:
            with self.subTest(page):
                self.assertEqual(sdk_declarations.missing(page, declarations), expected)


if __name__ == "__main__":
    unittest.main()
