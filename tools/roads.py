# Loaded by gdb from tools/roads, which says how to run it. Runs the program once and reports what
# the roads of the statements of main are made of, for tools/roads-cli.mjs to make them by the
# rules of tools/roads.mjs, which the page's editor makes its own roads by too:
#   - first what the program is made of: main's file, its types with the files that declare
#     them, the classes local to main, and the names of its functions, from which tools/roads.mjs
#     tells the program's own types and the functions that roads show, each of which gets a
#     breakpoint here;
#   - then, as the program runs, each call of those functions, with its arguments (references by
#     the object they name, numbers and enumerations by value, pointers other than `this` left
#     out) and the frames between it and main (each function's part of the stack and its locals
#     that a reference may name), and main's line at the call;
#   - and the start of each statement of main, at a breakpoint on its first instruction, with
#     main's locals that are in scope and what an afterwards line shows of them.
# Each report is a line of JSON in the file that OPDEMO_ROADS_OUTPUT names, written only when the
# program ran to its end with status 0. Where OPDEMO_ROADS_ALLOCATIONS names a file too, it also
# counts the calls of the global operator new that the first run of each statement of main makes,
# as the page's runtime counts them, and writes them there, as JSON by the statement's text.
#
# Only a build without optimisation shows the road of the source: an optimised one inlines calls
# away. The statement of a call is taken from main's line at the call, not from breakpoints on
# main's lines: clang's line table puts main's closing brace, where the locals are destroyed, on
# an exception path as well. Nothing reported is written to the roads as an address, so they are
# the same with address randomisation on, which is how the program runs.
import json
import os
import re
import subprocess
import sys

import gdb


class Failure(Exception):
    pass


def sp(frame):
    return int(frame.read_register("sp"))


def holds(frame, address):
    """Whether address is in frame's part of the stack (main's reaches up to the stack's top)."""
    older = frame.older()
    return sp(frame) <= address and (older is None or address < sp(older))


def variables(frame):
    """(symbol, value, depth) for the arguments and locals in scope at frame's pc, the innermost
    block first; depth counts the blocks between the symbol's and the function's own."""
    out = []
    block = frame.block()
    blocks = []
    while block is not None:
        blocks.append(block)
        if block.function is not None:
            break
        block = block.superblock
    for depth, block in zip(range(len(blocks) - 1, -1, -1), blocks):
        for sym in block:
            # Arguments that the compiler adds (a destructor's __in_chrg) are none of the source's.
            if (sym.is_variable or sym.is_argument) and not sym.name.startswith("__"):
                value = sym.value(frame)
                if not value.is_optimized_out:
                    out.append((sym, value, depth))
    return out


def function_name(frame):
    function = frame.function()
    return function.print_name if function else frame.name()


# The kinds of local that a reference may name: a class, an enumeration (an operator++ that
# takes main's by reference) or a number. Not a reference, which names another's object.
NAMED = (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_ENUM, gdb.TYPE_CODE_INT, gdb.TYPE_CODE_CHAR,
         gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_FLT)


def objects(frame, found_variables=None):
    """The objects that frame's own locals are, of the kinds in NAMED, and its parameters of
    class type that it holds itself: a copy passed by value in registers, which the function
    keeps in its own frame (one passed in memory, as a class that is not trivially copyable is,
    is the caller's temporary, named there). found_variables: variables(frame), where the caller
    has read them already."""
    found = []
    for sym, value, _ in found_variables if found_variables is not None else variables(frame):
        code = value.type.strip_typedefs().code
        if value.address is None or code not in NAMED:
            continue
        if sym.is_argument and (code != gdb.TYPE_CODE_STRUCT
                                or not holds(frame, int(value.address))):
            continue
        found.append({"name": sym.name, "address": int(value.address)})
    return found


def static_object(address):
    """The name of the object of static storage that starts at address, such as std::cout, or
    None."""
    found = gdb.execute("info symbol %d" % address, to_string=True)
    m = re.match(r"^(\S+?)(?:@\S*)? in section \S*(?:bss|data)\S*", found)
    return m.group(1) if m else None


def full_path(name, directory):
    return name if os.path.isabs(name) else os.path.normpath(os.path.join(directory, name))


def listing(command, directory):
    """What `info types` or `info functions` lists of the debugging information: (file, line of
    the listing) for each entry under a file's heading."""
    found = []
    file = None
    for line in gdb.execute(command, to_string=True).splitlines():
        heading = re.match(r"^File (.*):$", line)
        if heading:
            file = full_path(heading.group(1), directory)
        elif line.startswith("Non-debugging symbols"):
            file = None
        elif file:
            m = re.match(r"^\d+:\s+(.*);$", line)
            if m and not m.group(1).startswith("typedef "):
                found.append((file, m.group(1)))
    return found


def local_classes(main):
    """The names of the classes declared in main's body."""
    names = []
    pending = [gdb.block_for_pc(int(main.value().address))]
    start, end = pending[0].start, pending[0].end
    # Every block of main: those that hold its statements' addresses.
    for entry in main.symtab.linetable():
        if start <= entry.pc < end:
            block = gdb.block_for_pc(entry.pc)
            while block is not None and block.function is None:
                pending.append(block)
                block = block.superblock
    seen = set()
    for block in pending:
        if (block.start, block.end) in seen:
            continue
        seen.add((block.start, block.end))
        for sym in block:
            if (sym.addr_class == gdb.SYMBOL_LOC_TYPEDEF and sym.type is not None
                    and sym.type.strip_typedefs().code == gdb.TYPE_CODE_STRUCT
                    and sym.name not in names):
                names.append(sym.name)
    return names


def defined_in(symtab):
    """The names of the functions whose code is in symtab's line table: those of the classes
    local to main too, which `info functions` leaves out of a g++ build."""
    names = set()
    for entry in symtab.linetable():
        block = gdb.block_for_pc(entry.pc)
        if block is not None and block.function is not None:
            names.add(block.function.print_name)
    return names


class Reporter:
    def __init__(self, main, node, cli, out):
        self.out = out
        directory = os.path.dirname(main.symtab.fullname())
        if not os.path.isabs(main.symtab.filename):
            # The build's directory, from which the debugging information names the files.
            parts = os.path.normpath(main.symtab.filename).split(os.sep)
            directory = os.path.normpath(os.path.join(directory, *[os.pardir] * (len(parts) - 1)))
        types = listing("info types -q", directory)
        functions = listing("info functions -q", directory)
        program = {
            "main": main.symtab.fullname(),
            "line": main.line,
            "types": [{"name": name, "file": file} for file, name in types],
            "locals": local_classes(main),
            "declarations": sorted(set(decl for _, decl in functions)),
            "functions": sorted(defined_in(main.symtab)),
            "files": sorted(set(file for file, _ in types + functions)),
        }
        try:
            planned = subprocess.run([node, cli, "plan"], input=json.dumps(program), check=True,
                                     capture_output=True, text=True)
        except subprocess.CalledProcessError as e:
            raise Failure("the roads could not be planned: %s" % e.stderr.strip())
        self.plan = json.loads(planned.stdout)
        self.statements = self.plan["statements"]
        self.types = set(self.plan["types"])
        self.report({"plan": self.plan})
        self.error = None
        # The run of a statement that is running, and how many calls it has made: past the most
        # that a road shows, a call is reported without the frames it runs in, which a road left
        # out needs not, and which cost the more the deeper the stack.
        self.run, self.run_calls = None, 0
        # The allocations of each statement's first run, by its text, and the statement that
        # counts those made now, None where none is in its first run.
        self.allocations, self.counting = {}, None

    def report(self, what):
        self.out.write(json.dumps(what) + "\n")

    def argument(self, sym, value, frames):
        t = value.type.strip_typedefs()
        if sym.name == "this":
            address = int(value)
        elif t.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
            address = int(value.referenced_value().address)
        elif t.code == gdb.TYPE_CODE_STRUCT:
            address = int(value.address)
        elif t.code == gdb.TYPE_CODE_FLT:
            return {"name": sym.name, "float": repr(float(value))}
        elif t.code == gdb.TYPE_CODE_BOOL:
            return {"name": sym.name, "bool": bool(value)}
        elif t.code == gdb.TYPE_CODE_INT:
            return {"name": sym.name, "int": str(int(value))}
        elif t.code == gdb.TYPE_CODE_ENUM:
            # By its enumerator, as gdb writes it ("Light::red"), where it is one; by its number
            # where it is none.
            number = int(value)
            if any(f.enumval == number for f in t.fields()):
                return {"name": sym.name, "enum": str(value)}
            return {"name": sym.name, "int": str(number)}
        else:
            return None
        arg = {"name": sym.name, "address": address}
        if not any(holds(f, address) for f in frames):
            static = static_object(address)
            if static:
                arg["static"] = static
        return arg

    def call(self):
        frame = gdb.newest_frame()
        # Past the most calls that a road shows, a call is of the run that is cut, until the next
        # statement starts (tools/roads.mjs): gdb is not asked to walk the stack up to main.
        if self.run is not None and self.run_calls >= self.plan["callsShown"]:
            self.run_calls += 1
            self.report_left_out(self.statements[self.run]["first"], frame)
            return
        frames = []
        caller = f = frame.older()
        while f is not None and f.name() != "main":
            frames.append(f)
            f = f.older()
        if f is None:
            return  # before main or after it
        frames.append(f)
        line = f.find_sal().line
        run = next((i for i, s in enumerate(self.statements) if s["first"] <= line <= s["last"]),
                   None)
        if run != self.run:
            self.run, self.run_calls = run, 0
        self.run_calls += 1
        if self.run_calls > self.plan["callsShown"]:
            self.report_left_out(line, frame)
            return
        own = variables(frame)
        args = [self.argument(sym, value, [frame] + frames)
                for sym, value, _ in own if sym.is_argument]
        self.report({"call": {
            "line": line,
            "frames": [{"function": function_name(g), "sp": sp(g),
                        "end": sp(g.older()) if g.older() is not None else None,
                        "objects": objects(g)} for g in frames],
            "callee": {"function": function_name(frame), "sp": sp(frame), "end": sp(caller),
                       "objects": objects(frame, own),
                       "args": [a for a in args if a is not None]},
        }})

    def report_left_out(self, line, frame):
        """A call past the most that a road shows: what tools/roads.mjs keeps of it."""
        this = next((value for sym, value, _ in variables(frame) if sym.name == "this"), None)
        self.report({"call": {"line": line, "frames": None, "callee": {
            "function": function_name(frame), "sp": sp(frame),
            "args": [] if this is None else [{"name": "this", "address": int(this)}]}}})

    def value_of(self, value):
        """What tools/roads.mjs needs to write an afterwards line of a local of main."""
        t = value.type.strip_typedefs()
        if t.code == gdb.TYPE_CODE_BOOL:
            return {"bool": bool(value)}
        if t.code != gdb.TYPE_CODE_STRUCT:
            return None
        shown = {"type": t.name}
        fields = []
        for f in t.fields():
            if f.is_base_class:
                fields = None
                break
            if not hasattr(f, "bitpos"):
                continue  # a static member
            code = f.type.strip_typedefs().code
            kind = {gdb.TYPE_CODE_FLT: "float", gdb.TYPE_CODE_INT: "int",
                    gdb.TYPE_CODE_BOOL: "bool"}.get(code)
            if kind is None:
                fields = None
                break
            v = value[f.name]
            fields.append([kind, repr(float(v)) if kind == "float" else
                           bool(v) if kind == "bool" else str(int(v))])
        shown["fields"] = fields
        vector = re.match(r"^std::vector<", t.name or "")
        if vector and t.template_argument(0).strip_typedefs().name in self.types:
            # The storage of libstdc++'s vector, which g++ and clang++ use here alike; another
            # library's vector is not shown.
            try:
                first, last = value["_M_impl"]["_M_start"], value["_M_impl"]["_M_finish"]
                shown["vector"] = [int(first + i) for i in range(int(last - first))]
            except gdb.error:
                pass
        return shown

    def statement_starts(self, index):
        main = gdb.newest_frame()
        first = self.statements[index]["first"]
        locals_ = []
        for sym, value, depth in variables(main):
            if sym.is_argument or sym.line >= first:
                continue
            local = {"name": sym.name, "line": sym.line, "depth": depth}
            # Where the debugging information places a local off main's frame (the g++ build
            # with AddressSanitizer does at main's last statements), it is not valid there: the
            # value read last stands.
            if value.address is not None and not holds(main, int(value.address)):
                local["stale"] = True
            else:
                shown = self.value_of(value)
                if shown is None:
                    continue
                local.update(shown)
            locals_.append(local)
        self.report({"statement": index, "locals": locals_})
        self.run, self.run_calls = index, 0
        text = self.statements[index]["text"]
        first = text not in self.allocations
        if first:
            self.allocations[text] = 0
        self.counting = text if first else None

    def allocated(self):
        if self.counting is not None:
            self.allocations[self.counting] += 1

    def guard(self, event):
        """Runs a breakpoint's event; an error stops the program there, to be reported."""
        try:
            event()
            return False
        except Exception as e:  # pylint: disable=broad-except
            self.error = "%s: %s" % (type(e).__name__, e)
            return True


class CallBreakpoint(gdb.Breakpoint):
    def __init__(self, reporter, function):
        super().__init__(function, internal=True)
        self.reporter = reporter

    def stop(self):
        return self.reporter.guard(self.reporter.call)


class StatementBreakpoint(gdb.Breakpoint):
    def __init__(self, reporter, index, address):
        super().__init__("*%d" % address, internal=True)
        self.reporter, self.index = reporter, index

    def stop(self):
        return self.reporter.guard(lambda: self.reporter.statement_starts(self.index))


# Every replaceable form of the global operator new, by its linkage name. AddressSanitizer's
# runtime defines each form apart; libstdc++'s array, nothrow and aligned forms call the plain or
# the aligned one, as a call from their frame or as a jump that leaves their caller's frame as it
# was (a tail call), so neither is counted twice.
PLAIN_ALLOCATIONS = ["_Znwm", "_ZnwmSt11align_val_t"]
ALLOCATION_FUNCTIONS = PLAIN_ALLOCATIONS + [
    "_Znam", "_ZnwmRKSt9nothrow_t", "_ZnamRKSt9nothrow_t", "_ZnamSt11align_val_t",
    "_ZnwmSt11align_val_tRKSt9nothrow_t", "_ZnamSt11align_val_tRKSt9nothrow_t"]


class AllocationBreakpoint(gdb.Breakpoint):
    last = None  # the other form and its caller's frame just counted, that a jump would keep

    def __init__(self, reporter, function):
        super().__init__(function, internal=True)
        self.reporter = reporter
        self.function = function

    def stop(self):
        return self.reporter.guard(self.counted)

    def counted(self):
        caller = gdb.newest_frame().older()
        key = (caller.pc(), int(caller.read_register("sp"))) if caller is not None else None
        last, AllocationBreakpoint.last = AllocationBreakpoint.last, None
        if self.function in PLAIN_ALLOCATIONS:
            if last is not None and last == key:
                return
            if caller is not None and (caller.name() or "").startswith("operator new"):
                return
        else:
            AllocationBreakpoint.last = key
        self.reporter.allocated()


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
    node = os.environ["OPDEMO_ROADS_NODE"]
    cli = os.path.join(os.path.dirname(os.path.abspath(__file__)), "roads-cli.mjs")
    for setting in ["pagination off", "confirm off", "print inferior-events off",
                    "print thread-events off", "disable-randomization off"]:
        gdb.execute("set " + setting)
    gdb.execute("unset environment OPDEMO_ROADS_OUTPUT")
    gdb.execute("unset environment OPDEMO_ROADS_NODE")
    allocations = os.environ.get("OPDEMO_ROADS_ALLOCATIONS")
    gdb.execute("unset environment OPDEMO_ROADS_ALLOCATIONS")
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
    partial = output + ".part"
    with open(partial, "w", encoding="utf-8", errors="surrogateescape") as out:
        reporter = Reporter(main, node, cli, out)
        for function in reporter.plan["breakpoints"]:
            CallBreakpoint(reporter, function)
        # Loaded but not started, the program's code is at the addresses it runs at.
        gdb.execute("starti >/dev/null", to_string=True)
        block = gdb.block_for_pc(int(main.value().address))
        statements = reporter.statements
        firsts = {}
        for entry in main.symtab.linetable():
            index = next((i for i, s in enumerate(statements)
                          if s["first"] <= entry.line <= s["last"]), None)
            if block.start <= entry.pc < block.end and index is not None \
                    and statements[index]["text"] != "}":
                firsts[index] = min(firsts.get(index, entry.pc), entry.pc)
        for index, pc in firsts.items():
            StatementBreakpoint(reporter, index, pc)
        if allocations:
            # The C++ library is loaded after this: its operator new is found once it is.
            gdb.execute("set breakpoint pending on")
            for function in ALLOCATION_FUNCTIONS:
                AllocationBreakpoint(reporter, function)

        gdb.execute("continue", to_string=True)
        if reporter.error or gdb.selected_inferior().pid != 0:
            where = gdb.selected_frame().name() if gdb.selected_inferior().pid != 0 else "?"
            raise Failure("stopped in %s: %s" % (where, reporter.error or "unexpectedly"))
        status = int(gdb.parse_and_eval("$_exitcode"))
        if status != 0:
            raise Failure("the program exited with status %d" % status)
        if allocations:
            with open(allocations, "w", encoding="utf-8", errors="surrogateescape") as counts:
                json.dump(reporter.allocations, counts)
    os.rename(partial, output)


try:
    run()
except Failure as e:
    sys.stderr.write("roads: %s\n" % e)
