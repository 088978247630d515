// The compiler's messages for the editor's gutters: each "file:line:column: severity: message" that
// clang writes of one of the program's files.

// [{file, line, column, severity, message}] of `messages` for the files of `files`; a note's
// severity is 'info', as the code editor names it.
export function diagnosticsOf(messages, files) {
  const found = [];
  const known = new Set(files);
  for (const [, file, line, column, severity, message] of messages.matchAll(
      /^(.+?):(\d+):(\d+): (error|warning|note): (.*)$/gm)) {
    if (!known.has(file)) continue;
    found.push({file, line: Number(line), column: Number(column),
      severity: severity === 'note' ? 'info' : severity, message});
  }
  return found;
}
