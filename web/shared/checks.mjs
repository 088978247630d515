// The checks of an exercise, which look at what a program ran, not only at what it printed: a
// function called or not, or called inside another; how many copies or moves a statement makes;
// an object's name on a road; a value that a statement leaves; how many allocations a statement
// makes; whether the program builds, and how it ends. The page checks a learner's run with them,
// and the page test checks each exercise's solution under gdb too (tools/roads), from the same
// roads: a check of roads reads them as tools/roads.mjs makes them, [{text, index, lines}],
// whether the page measured them or they were read from what tools/roads wrote; and a check of
// allocations the calls of the global operator new that the statement's first run made, which
// the page's runtime counts, and tools/roads too where it is asked. Each check says, in a
// learner's words, what it saw and what it wants.
//
// A check is one of:
//   {calls: F, statement: S, inside?: G, times?: N}  S runs F (inside G, N times)
//   {notCalls: F, statement: S}                      S does not run F
//   {copies: N, statement: S, of?: T}                S runs N copy constructors (of T)
//   {moves: N, statement: S, of?: T}                 S runs N move constructors (of T)
//   {names: O, statement: S}                         an object of S's road is named O
//   {leaves: V, statement: S}                        S's afterwards line gives V, one of the
//                                                    values S left ("failed = true")
//   {allocations: N, statement: S}                   S's first run allocates N times
//   {builds: true}, {builds: false, error?: E}       the program builds, or its build fails (with
//                                                    a message that holds E)
//   {exits: N}                                       the program exits with status N
// F and G are a function's name alone ("operator+=") or with its parameters ("operator+(Vec
// const&, Vec const&)"), as a road names it, with or without its class; S is a statement as
// tools/statements.mjs writes it, on one line. A check may say `"fails": true`: the exercise's
// start fails it, as the page test holds.
import {constructorName, parametersAt} from '../../tools/roads.mjs';

// A function's name as a check matches it: the name alone, without its class, its parameters
// and what follows them, where the check gives no parameters.
function matches(wanted, fn) {
  const strip = (name) => name.replace(/^(?:[\w<>, ]*::)*(?=~?[\w]+\b|operator)/, '');
  if (wanted.includes('(')) return fn === wanted || strip(fn) === strip(wanted);
  const open = parametersAt(fn);
  const name = open < 0 ? fn : fn.slice(0, open);
  return name === wanted || strip(name) === wanted;
}

// The calls of a run of a statement, each with the functions it ran inside, outermost first.
function callsOf(road) {
  const found = [];
  const running = [];
  for (const line of road.lines) {
    if (line.function === undefined) continue;
    running.length = line.depth - 1;
    found.push({function: line.function, args: line.args, inside: [...running]});
    running.push(line.function);
  }
  return found;
}

const plural = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;
const times = (n) => (n === 1 ? 'once' : n === 2 ? 'twice' : `${n} times`);

// The first run of `statement`, or null.
const runOf = (roads, statement) => roads.find((r) => r.text === statement) ?? null;

function checkRoad(check, roads) {
  const road = runOf(roads, check.statement);
  const where = `\`${check.statement}\``;
  if (!road) {
    return `${where} ran nothing that a road shows, or did not run: the check wants it to run.`;
  }
  const calls = callsOf(road);
  const named = calls.map((c) => c.function);
  if (check.calls !== undefined) {
    const found = calls.filter((c) => matches(check.calls, c.function));
    const inside = check.inside === undefined ? found :
      found.filter((c) => c.inside.some((f) => matches(check.inside, f)));
    if (check.times === undefined ? inside.length > 0 : inside.length === check.times) return null;
    if (!found.length) {
      return `${where} does not call ${check.calls}${check.inside ? ` inside ${check.inside}` :
        ''}` +
        `; it calls ${named.length ? named.join(', ') : 'nothing that a road shows'}.`;
    }
    if (check.inside !== undefined && !inside.length) {
      return `${where} calls ${check.calls}, but not inside ${check.inside}: ${
        found[0].inside.length ? `inside ${found[0].inside.at(-1)}` :
          'from the statement itself'}.`;
    }
    return `${where} calls ${check.calls} ${times(inside.length)}; the check wants ${
      times(check.times)}.`;
  }
  if (check.notCalls !== undefined) {
    const found = calls.filter((c) => matches(check.notCalls, c.function));
    return found.length ? `${where} calls ${check.notCalls} (${times(found.length)}); ` +
      'the check wants it not called.' : null;
  }
  if (check.copies !== undefined || check.moves !== undefined) {
    const moves = check.moves !== undefined;
    const wanted = moves ? check.moves : check.copies;
    const kind = moves ? /\(([\w:<>, ]+)&&\)$/ : /\(([\w:<>, ]+) const&\)$/;
    const found = calls.filter((c) => {
      const [, type] = kind.exec(c.function) ?? [];
      const constructor = type && c.function.startsWith(`${type}::`) &&
        c.function.slice(type.length + 2).startsWith(constructorName(type));
      return constructor && (check.of === undefined || type === check.of);
    });
    return found.length === wanted ? null : `${where} makes ${plural(found.length,
      moves ? 'move' : 'copy', moves ? 'moves' : 'copies')}${check.of ? ` of ${check.of}` : ''}; ` +
      `the check wants ${wanted}.`;
  }
  if (check.names !== undefined) {
    const objects = calls.flatMap((c) => c.args.map(([, text]) => text));
    return objects.includes(check.names) ? null : `No object of ${where}'s road is named ` +
      `"${check.names}"; its objects are ${[...new Set(objects)].join(', ') || 'none'}.`;
  }
  if (check.leaves !== undefined) {
    // "afterwards p1 = (2, 3), p2 = (2, 3)": the values, each "<local> = <value>".
    const after = road.lines.find((l) => l.function === undefined &&
      l.text.startsWith('afterwards '))?.text.slice('afterwards '.length);
    const values = after?.split(/, (?=[\w.]+ = )/) ?? [];
    return values.includes(check.leaves) ? null : `${where} leaves ${after ??
      'no value that a road shows'}; the check wants ${check.leaves}.`;
  }
  return null;
}

// What a run gave, for the checks: {built, messages, status, roads, allocations}, `allocations`
// the number of each run of a statement by its text, where the page counted them; what each
// check says of it: [{check, passed, says}], `says` null where it passed.
export function evaluate(checks, run) {
  return checks.map((check) => {
    let says = null;
    if (check.builds !== undefined) {
      if (check.builds && !run.built) {
        says = `It does not build; the check wants it to: ${firstError(run.messages)}`;
      } else if (!check.builds && run.built) {
        says = 'It builds; the check wants the compiler to refuse it.';
      } else if (!check.builds && check.error && !run.messages.includes(check.error)) {
        says = `The compiler refuses it, but not with "${check.error}": ${
          firstError(run.messages)}`;
      }
    } else if (!run.built) {
      says = `It does not build, so this is not checked: ${describe(check)}`;
    } else if (check.exits !== undefined) {
      if (run.status !== check.exits) {
        says = run.status === null ? 'It did not run to its end.' : `It exits with status ${
          run.status}; the check wants ${check.exits}.`;
      }
    } else if (check.allocations !== undefined) {
      const found = run.allocations?.[check.statement];
      says = found === undefined ? `\`${check.statement}\` did not run.` :
        found === check.allocations ? null : `\`${check.statement}\` allocates ${
          times(found)}; the check wants ${times(check.allocations)}.`;
    } else {
      says = checkRoad(check, run.roads);
    }
    return {check, passed: says === null, says};
  });
}

// What a check wants, in a learner's words, as a list of checks shows it beside what it found.
export function describe(check) {
  const at = check.statement === undefined ? '' : `\`${check.statement}\` `;
  if (check.builds !== undefined) {
    return check.builds ? 'It builds.' : `The compiler refuses it${check.error ?
      `, saying "${check.error}"` : ''}.`;
  }
  if (check.exits !== undefined) return `It exits with status ${check.exits}.`;
  if (check.allocations !== undefined) {
    return `${at}allocates ${times(check.allocations)}.`;
  }
  if (check.calls !== undefined) {
    return `${at}calls ${check.calls}${check.inside ? ` inside ${check.inside}` : ''}${
      check.times === undefined ? '' : `, ${times(check.times)}`}.`;
  }
  if (check.notCalls !== undefined) return `${at}does not call ${check.notCalls}.`;
  if (check.copies !== undefined) {
    return `${at}makes ${plural(check.copies, 'copy', 'copies')}${check.of ? ` of ${check.of}` :
      ''}.`;
  }
  if (check.moves !== undefined) {
    return `${at}makes ${plural(check.moves, 'move')}${check.of ? ` of ${check.of}` : ''}.`;
  }
  return `An object of ${at}'s road is named "${check.names}".`.replace(' \'s', '\'s');
}

// A check of what a statement ran, which the page test holds to what tools/roads saw under gdb
// too, roads and allocations alike.
export const ofStatement = (check) => check.statement !== undefined;

const firstError = (messages = '') =>
  /^[^\n]*: error: ([^\n]*)/m.exec(messages)?.[1] ?? 'see the compiler\'s messages.';
