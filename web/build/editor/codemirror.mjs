// The code editor of the page: the parts of CodeMirror 6 that editor.js uses, which build.mjs
// bundles into editor/codemirror.js. Tab is left to move the focus on, as elsewhere on the page;
// the code's colours are style.css's, on the classes that classHighlighter gives each token.
export {EditorState} from '@codemirror/state';
export {
  EditorView, drawSelection, highlightActiveLine, highlightActiveLineGutter, keymap, lineNumbers,
} from '@codemirror/view';
export {defaultKeymap, history, historyKeymap} from '@codemirror/commands';
export {bracketMatching, indentOnInput, syntaxHighlighting} from '@codemirror/language';
export {classHighlighter} from '@lezer/highlight';
export {lintGutter, setDiagnostics} from '@codemirror/lint';
export {cpp} from '@codemirror/lang-cpp';
// The C++ parser that cpp() highlights with, which order.mjs reads statements with.
export {parser as cppParser} from '@lezer/cpp';
