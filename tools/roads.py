# Loaded by gdb from tools/roads, which says how to run it. Writes the road of each statement of
# main, in the order they run: the member and friend functions of the types below (TYPES) that the
# statement runs, in order and nested, each with its `this` and its arguments (references by the
# object they name, numbers by value, pointers left out), the function as the debugger names it,
# but for the standard stream types, which it names as the sources do (std::ostream).
#
# How an object is named, here and nowhere else (Roads.name and Object.render):
#   - main's locals by name ("p1");
#   - a local of a function that is running, in that function's frame, as "r of operator+";
#   - an object of static storage, such as std::cout, by its name;
#   - an object on the free store, such as an element of a std::vector, as "heap object N",
#     numbered from 1 over the whole run in the order they are first met, each keeping its
#     number until its destructor has run;
#   - anything else, an object that lives only during the statement, as "temporary N", numbered
#     from 1 in each statement, with the function whose frame holds it when that is not main
#     ("temporary 1 in operator*="); two objects that two calls made are two temporaries, even
#     where the calls' frames were at one address one after the other;
#   - where a running function's local is built straight in such an object (an operator's result
#     built in the variable being initialised), both names: "c (also r of operator+)";
#   - and a function named in an object's name is named by its name alone ("operator-") unless
#     the statement runs another function of that name, when it is named with its parameters
#     ("operator-() const" and "operator-(Point const&) const"), so that no two objects of one
#     statement share a name.
# A type whose copies are no function (Point: its copy is trivial, done in place by the caller)
# moves values without a call to show. For main's locals of such a type, a statement's road
# ends with the values it left ("afterwards p1 = (2, 3)"), read when the next statement starts,
# at a breakpoint on the first instruction of that statement; for main's std::vector of a type of
# TYPES, the heap objects it holds ("afterwards v holds heap object 3, heap object 2").
#
# Only a build without optimisation shows the road of the source: an optimised one inlines calls
# away. The statement of a call is taken from main's line at the call, not from breakpoints on
# main's lines: clang's line table puts main's closing brace, where the locals are destroyed, on
# an exception path as well. Nothing written depends on an address, so the output is the same
# with address randomisation on, which is how the program runs.
import json
import os
import re
import subprocess
import sys

import gdb

# The programs' types, and those of the examples beside them (examples/).
TYPES = ("Point", "Matrix", "UsualPoint", "CopyOnlyMatrix", "Date", "Fraction", "Flag",
         "MayThrowMatrix")

# The standard types that the debugger names by their templates, named as the sources name them.
STANDARD_NAMES = (("std::basic_ostream<char, std::char_traits<char> >", "std::ostream"),)


def tracked_functions():
    """The signatures of the program's members of TYPES and of the operators that take one of
    them (their friends), as gdb lists them: "Matrix::operator+(Matrix const&) const"."""
    found = set()
    for regex in ["^%s::" % t for t in TYPES] + ["^operator"]:
        listing = gdb.execute("info functions -q -n " + regex, to_string=True)
        for line in listing.splitlines():
            m = re.match(r"^\d+:\s+(.*);$", line)  # "<line>:\t<return type> <signature>;"
            if not m:
                continue
            decl = m.group(1)
            member = re.search(r"\b(%s)::" % "|".join(TYPES), decl)
            operator = re.search(r"\boperator\W", decl)
            if member:
                found.add(decl[member.start():])
            elif operator and re.search(r"\b(%s)\b" % "|".join(TYPES), decl[decl.find("("):]):
                found.add(decl[operator.start():])
    return found


def shown_name(name):
    """A function's signature as a road writes it:
    "operator<<(std::ostream&, UsualPoint const&)"."""
    for long, short in STANDARD_NAMES:
        name = name.replace(long, short)
    return name


def function_name(frame):
    function = frame.function()
    return shown_name(function.print_name if function else frame.name())


def unqualified(name):
    """A signature without the class it is a member of: "operator-() const"."""
    for t in TYPES:
        if name.startswith(t + "::"):
            return name[len(t) + 2:]
    return name


def short_name(name):
    """operator+ for Matrix::operator+(Matrix const&) const."""
    return unqualified(name).split("(")[0]


def sp(frame):
    return int(frame.read_register("sp"))


def holds(frame, address):
    """Whether address is in frame's part of the stack (main's reaches up to the stack's top)."""
    older = frame.older()
    return sp(frame) <= address and (older is None or address < sp(older))


def variables(frame):
    """(symbol, value) for the arguments and locals in scope at frame's pc."""
    out = []
    block = frame.block()
    while block is not None:
        for sym in block:
            # Arguments that the compiler adds (a destructor's __in_chrg) are none of the source's.
            if (sym.is_variable or sym.is_argument) and not sym.name.startswith("__"):
                value = sym.value(frame)
                if not value.is_optimized_out:
                    out.append((sym, value))
        if block.function is not None:
            break
        block = block.superblock
    return out


def objects(frame):
    """(name, address) of the objects of class type that frame's own locals are."""
    return [(sym.name, int(value.address)) for sym, value in variables(frame)
            if not sym.is_argument and value.address is not None
            and value.type.strip_typedefs().code == gdb.TYPE_CODE_STRUCT]


def static_object(address):
    """The name of the object of static storage that starts at address, such as std::cout, or
    None."""
    found = gdb.execute("info symbol %d" % address, to_string=True)
    m = re.match(r"^(\S+?)(?:@\S*)? in section \S*(?:bss|data)\S*", found)
    return m.group(1) if m else None


def main_statements(path, line):
    """The statements of the function defined from `line` of `path`, as tools/sources.mjs reads
    them, run by the node that tools/roads found: [Statement], each with its first and last line
    and its text on one line, as the roads write it."""
    reader = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sources.mjs")
    try:
        found = subprocess.run([os.environ["OPDEMO_ROADS_NODE"], reader, "statements", path,
                                str(line)], check=True, capture_output=True, text=True)
    except subprocess.CalledProcessError as e:
        raise Failure("the statements of main could not be read: %s" % e.stderr.strip())
    return [Statement(s["first"], s["last"], s["text"]) for s in json.loads(found.stdout)]


class Object:
    """An object as a road names it, written once the statement has run: its own name ("p1",
    "temporary 2", "heap object 1", "r"), the function whose frame holds it where it is a local
    or a temporary of a function that is not main, and (local, function) where a running
    function's local is built in it."""

    def __init__(self, name, function=None):
        self.name, self.function, self.also = name, function, None

    def functions(self):
        return [f for f in [self.function, self.also and self.also[1]] if f]

    def render(self, label):
        """label(function) names a function in an object's name."""
        text = self.name
        if self.function:
            text += " in " if self.name.startswith("temporary ") else " of "
            text += label(self.function)
        if self.also:
            text += " (also %s of %s)" % (self.also[0], label(self.also[1]))
        return text


def render(line, label=short_name):
    """A line of a road: a call, [depth, function, arguments], each argument a text or
    (name, Object); or a text."""
    if isinstance(line, str):
        return line
    depth, function, args = line
    return "  " * depth + "  ".join([function] + [
        a if isinstance(a, str) else "%s=%s" % (a[0], a[1].render(label)) for a in args])


class Statement:
    def __init__(self, first, last, text):
        self.first, self.last, self.text = first, last, text
        self.road = []  # the lines under the text, as render() takes them
        self.temporaries = {}  # (frame, address) -> number

    def lines(self):
        """The road as it is written: a function in an object's name by its name alone, or with
        its parameters where another function that the statement runs has that name."""
        functions = set()
        for line in self.road:
            if not isinstance(line, str):
                functions.add(line[1])
                functions.update(f for a in line[2] if isinstance(a, tuple)
                                 for f in a[1].functions())
        named = {}
        for f in functions:
            named.setdefault(short_name(f), set()).add(f)

        def label(f):
            return short_name(f) if len(named[short_name(f)]) == 1 else unqualified(f)
        return [render(line, label) for line in self.road]


class Roads:
    def __init__(self, main):
        self.functions = tracked_functions()
        self.statements = main_statements(main.symtab.fullname(), main.line)
        self.order = []  # the statements in the order they ran
        # (frame key, call number, line) of the tracked calls running, outermost first
        self.running = []
        self.calls = 0  # the tracked calls so far
        self.values = {}  # local -> value last written, for the locals whose copies are no call
        self.heap = {}  # address -> number, of the objects on the free store that are alive
        self.heap_count = 0
        self.destroyed = []  # addresses of heap objects whose destructor ran in this statement
        self.copied_in_place = [t for t in TYPES if "%s::%s(%s const&)" % (t, t, t)
                                not in self.functions]
        self.error = None

    def statement_at(self, line):
        s = next((s for s in self.statements if s.first <= line <= s.last), None)
        if s is None:
            raise RuntimeError("main's line %d is in none of its statements" % line)
        if not self.order or self.order[-1] is not s:
            self.order.append(s)
            for address in self.destroyed:
                self.heap.pop(address, None)
            self.destroyed = []
        return s

    @staticmethod
    def frame_key(frame):
        return (function_name(frame), sp(frame))

    def name(self, address, frames, calls, statement):
        """The Object at address; frames run from the caller of the function that is stopped out
        to main, and calls gives the number of each tracked call among them by its frame key."""
        main = frames[-1]
        local = next((Object(n) for n, a in objects(main) if a == address), None)
        also = None
        for frame in frames[:-1]:
            for n, a in objects(frame):
                if a != address:
                    continue
                if holds(frame, address):
                    local = local or Object(n, function_name(frame))
                else:
                    also = also or (n, function_name(frame))
        if local is None:
            holder = next((f for f in frames if holds(f, address)), None)
            if holder is None:
                # A heap object's address is none of static storage's: gdb is asked of others.
                static = static_object(address) if address not in self.heap else None
                local = Object(static or "heap object %d" % self.heap_number(address))
            else:
                # A tracked call by its number: two calls may have had their frames at one
                # address, one after the other.
                key = (calls.get(self.frame_key(holder), self.frame_key(holder)), address)
                number = statement.temporaries.setdefault(key, len(statement.temporaries) + 1)
                local = Object("temporary %d" % number,
                               function_name(holder) if holder != main else None)
        local.also = also
        return local

    def heap_number(self, address):
        if address not in self.heap:
            self.heap_count += 1
            self.heap[address] = self.heap_count
        return self.heap[address]

    @staticmethod
    def argument(sym, value, name):
        """An argument of a call, ("this", Object) for a reference or an object, text for a
        number; None for what is left out."""
        t = value.type.strip_typedefs()
        if sym.name == "this":
            return ("this", name(int(value)))
        if t.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
            return (sym.name, name(int(value.referenced_value().address)))
        if t.code == gdb.TYPE_CODE_STRUCT:
            return (sym.name, name(int(value.address)))
        if t.code == gdb.TYPE_CODE_FLT:
            return "%s=%g" % (sym.name, float(value))
        if t.code == gdb.TYPE_CODE_BOOL:
            return "%s=%s" % (sym.name, "true" if bool(value) else "false")
        if t.code == gdb.TYPE_CODE_INT:
            return "%s=%d" % (sym.name, int(value))
        return None

    def call(self):
        """A tracked function has been entered: writes it under its statement."""
        frame = gdb.newest_frame()
        frames = []
        f = frame.older()
        while f is not None and f.name() != "main":
            frames.append(f)
            f = f.older()
        if f is None:
            return  # before main or after it
        frames.append(f)
        statement = self.statement_at(f.find_sal().line)

        # The tracked calls this one runs in, outermost first: those of the calls written so far
        # that are still on the stack.
        callers = [self.frame_key(g) for g in reversed(frames[:-1])
                   if g.function() is not None and g.function().print_name in self.functions]
        kept = 0
        while (kept < min(len(callers), len(self.running))
               and self.running[kept][0] == callers[kept]):
            kept += 1
        del self.running[kept:]
        calls = {key: number for key, number, _ in self.running}

        arguments = [(sym, value) for sym, value in variables(frame) if sym.is_argument]
        args = [self.argument(sym, value, lambda a: self.name(a, frames, calls, statement))
                for sym, value in arguments]
        line = [len(self.running) + 1, function_name(frame), [a for a in args if a]]
        # A second entry point of the same call (a complete-object constructor that calls the
        # base-object one) is the same step.
        if not (self.running and render(self.running[-1][2]) == render(line)):
            statement.road.append(line)
        this = line[2][0][1] if line[2] and line[2][0][0] == "this" else None
        # A heap object is named by its number in self.heap, at the address that this holds.
        if "::~" in line[1] and this and this.name.startswith("heap object "):
            self.destroyed.append(next(int(v) for s, v in arguments if s.name == "this"))
        self.calls += 1
        self.running.append((self.frame_key(frame), self.calls, line))

    def value_of(self, value):
        """What an afterwards line says of a local of main: the members of a type whose copies
        are no call, "true" or "false", the heap objects that a vector of a type of TYPES holds;
        None for any other."""
        t = value.type.strip_typedefs()
        if t.code == gdb.TYPE_CODE_BOOL:
            return "true" if bool(value) else "false"
        if t.code != gdb.TYPE_CODE_STRUCT:
            return None
        if t.name in self.copied_in_place:
            return "(%s)" % ", ".join(
                "%g" % float(value[f.name]) if f.type.strip_typedefs().code == gdb.TYPE_CODE_FLT
                else str(value[f.name]) for f in t.fields())
        vector = re.match(r"^std::vector<(\w+),", t.name or "")
        if vector and vector.group(1) in TYPES:
            # The storage of libstdc++'s vector, which g++ and clang++ use here alike; another
            # library's vector is not shown.
            try:
                first, last = value["_M_impl"]["_M_start"], value["_M_impl"]["_M_finish"]
            except gdb.error:
                return None
            size = int(last - first)
            return "{%s}" % ", ".join("heap object %d" % self.heap_number(int(first + i))
                                      for i in range(size))
        return None

    def statement_starts(self, statement):
        """Writes under the statement that ran last the values of main's locals that it changed
        without a call."""
        main = gdb.newest_frame()
        now = {}
        for sym, value in variables(main):
            if not sym.is_argument and sym.line < statement.first:
                # Where the debugging information places a local off main's frame (the g++
                # build with AddressSanitizer does at main's last statements), it is not valid
                # there: the value read last stands.
                if value.address is not None and not holds(main, int(value.address)):
                    if sym.name in self.values:
                        now[sym.name] = self.values[sym.name]
                    continue
                shown = self.value_of(value)
                if shown is not None:
                    now[sym.name] = shown
        changed = ["%s = %s" % (n, v) for n, v in now.items() if self.values.get(n) != v]
        if changed and self.order:
            self.order[-1].road.append("  afterwards " + ", ".join(changed))
        self.values = now
        self.statement_at(statement.first)

    def guard(self, event):
        """Runs a breakpoint's event; an error stops the program there, to be reported."""
        try:
            event()
            return False
        except Exception as e:  # pylint: disable=broad-except
            self.error = "%s: %s" % (type(e).__name__, e)
            return True


class CallBreakpoint(gdb.Breakpoint):
    def __init__(self, roads, function):
        super().__init__(function, internal=True)
        self.roads = roads

    def stop(self):
        return self.roads.guard(self.roads.call)


class StatementBreakpoint(gdb.Breakpoint):
    def __init__(self, roads, statement, address):
        super().__init__("*%d" % address, internal=True)
        self.roads, self.statement = roads, statement

    def stop(self):
        return self.roads.guard(lambda: self.roads.statement_starts(self.statement))


class Failure(Exception):
    pass


def how_to_build():
    """Where the builds that the roads need come from: in the source tree its Debug build; in an
    installed copy of the documents, which holds no build files, the compiler alone."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir)
    if os.path.exists(os.path.join(top, "CMakePresets.json")):
        return "or use the Debug build that cmake --workflow --preset test makes in build/dev"
    return ("with the compiler alone (this copy of the documents holds the sources of the "
            "programs and the examples, and no build files)")


def run():
    output = os.environ["OPDEMO_ROADS_OUTPUT"]
    for setting in ["pagination off", "confirm off", "print inferior-events off",
                    "print thread-events off", "disable-randomization off"]:
        gdb.execute("set " + setting)
    gdb.execute("unset environment OPDEMO_ROADS_OUTPUT")
    gdb.execute("unset environment OPDEMO_ROADS_NODE")
    # LeakSanitizer stops a program that runs under ptrace, and AddressSanitizer's stack for use
    # after return would take main's locals off its frame.
    asan = os.environ.get("ASAN_OPTIONS", "")
    gdb.execute("set environment ASAN_OPTIONS=%s%sdetect_leaks=0:detect_stack_use_after_return=0"
                % (asan, ":" if asan else ""))

    main = gdb.lookup_global_symbol("main")
    if main is None or main.symtab is None:
        raise Failure("the program has no debugging information; build it with -g -O0, as "
                      "examples/experiments.sh does, %s" % how_to_build())
    optimised = re.search(r" -O([1-9sgz]|fast)\b", main.symtab.producer or "")
    if optimised:
        raise Failure("the program is built with %s; the roads are those of a build "
                      "without optimisation: build it with -g -O0, as examples/experiments.sh "
                      "does, %s" % (optimised.group(0).strip(), how_to_build()))
    roads = Roads(main)
    for function in sorted(roads.functions):
        CallBreakpoint(roads, function)
    # Loaded but not started, the program's code is at the addresses it runs at.
    gdb.execute("starti >/dev/null", to_string=True)
    block = gdb.block_for_pc(int(main.value().address))
    firsts = {}
    for entry in main.symtab.linetable():
        s = next((s for s in roads.statements if s.first <= entry.line <= s.last), None)
        if block.start <= entry.pc < block.end and s is not None and s.text != "}":
            firsts[s] = min(firsts.get(s, entry.pc), entry.pc)
    for s, pc in firsts.items():
        StatementBreakpoint(roads, s, pc)

    gdb.execute("continue", to_string=True)
    if roads.error or gdb.selected_inferior().pid != 0:
        where = gdb.selected_frame().name() if gdb.selected_inferior().pid != 0 else "?"
        raise Failure("stopped in %s: %s" % (where, roads.error or "unexpectedly"))
    status = int(gdb.parse_and_eval("$_exitcode"))
    if status != 0:
        raise Failure("the program exited with status %d" % status)
    with open(output, "w", encoding="utf-8", errors="surrogateescape") as out:
        for s in roads.order:
            if s.road:
                out.write("".join(line + "\n" for line in [s.text] + s.lines()))


try:
    run()
except Failure as e:
    sys.stderr.write("roads: %s\n" % e)
