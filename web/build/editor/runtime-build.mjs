// How the C++ runtime of the page's programs is built, by build.mjs with the page's own clang:
// libc++abi and libunwind with WebAssembly's exceptions, from the sources that runtime-source.mjs
// unpacked from Debian's source package of LLVM. The compiler's package has a libc++abi built
// without exceptions, whose throw aborts, and no libunwind; its libc++ is kept, so that a throw
// from header code (vector::at, a failed operator new of libc++abi's) is caught, where one from
// inside the package's compiled libc++ (std::stoi, string::at) still aborts as it does today.
//
// The libraries are built as the runtimes' CMake builds them for a static library without threads:
// libc++abi with LLVM's unwinder, its exceptions' globals without threads, its operator new and
// delete (which throw std::bad_alloc), and a terminate handler that names the exception's type
// demangled, as a native program does; libunwind's Unwind-wasm.c alone, the only part of it that
// WebAssembly takes, at -O2, since this clang asserts on it at -O0; and the tag of C++ exceptions
// from compiler-rt's __cpp_exception.S.
import fs from 'node:fs';
import path from 'node:path';

import {fileTree} from '../../shared/toolchain.mjs';

const target = ['--target=wasm32-wasip1', '-fwasm-exceptions', '-O2', '-DNDEBUG',
  '-fno-color-diagnostics'];

const abiSources = ['abort_message', 'cxa_aux_runtime', 'cxa_default_handlers', 'cxa_demangle',
  'cxa_exception', 'cxa_exception_storage', 'cxa_guard', 'cxa_handlers', 'cxa_personality',
  'cxa_vector', 'cxa_virtual', 'fallback_malloc', 'private_typeinfo', 'stdlib_exception',
  'stdlib_new_delete', 'stdlib_stdexcept', 'stdlib_typeinfo'];

// The files below `folders` of `sourceDir`, each [path, bytes], `read` noting each file read.
function filesBelow(sourceDir, folders, read) {
  return folders.flatMap((folder) => fs.readdirSync(path.join(sourceDir, folder),
      {recursive: true}).map((name) => path.posix.join(folder, name.split(path.sep).join('/')))
      .filter((file) => fs.statSync(path.join(sourceDir, file)).isFile())
      .map((file) => [file, read(path.join(sourceDir, file))]));
}

// The libraries, each {name, objects: [{args, output}]} with the tree of files its compiles read,
// `files`; `read(file)` gives a file's bytes.
export function runtimeLibraries(sourceDir, read) {
  const abiFiles = fileTree(filesBelow(sourceDir, ['libcxxabi/src', 'libcxxabi/include',
    'libcxx/src/include', 'libunwind/include'], read));
  const unwindFiles = fileTree(filesBelow(sourceDir, ['libunwind/src', 'libunwind/include',
    'compiler-rt/lib/builtins/wasm'], read));
  return [
    {name: 'libc++abi', files: abiFiles, objects: abiSources.map((source) => ({
      output: `${source}.o`,
      args: ['clang++', ...target, '-std=c++23', '-D_LIBCXXABI_BUILDING_LIBRARY',
        '-D_LIBCPP_BUILDING_LIBRARY', '-DLIBCXXABI_USE_LLVM_UNWINDER',
        '-D_LIBCXXABI_HAS_NO_THREADS', '-Ilibcxxabi/include', '-Ilibcxxabi/src', '-Ilibcxx/src',
        '-Ilibunwind/include', '-c', `libcxxabi/src/${source}.cpp`, '-o', `${source}.o`],
    }))},
    {name: 'libunwind', files: unwindFiles, objects: [
      {output: 'Unwind-wasm.o', args: ['clang', ...target, '-std=c99', '-Wno-c23-extensions',
        '-D_LIBUNWIND_HIDE_SYMBOLS', '-D_LIBUNWIND_HAS_NO_THREADS', '-Ilibunwind/include', '-c',
        'libunwind/src/Unwind-wasm.c', '-o', 'Unwind-wasm.o']},
      {output: '__cpp_exception.o', args: ['clang', ...target, '-c',
        'compiler-rt/lib/builtins/wasm/__cpp_exception.S', '-o', '__cpp_exception.o']},
    ]},
  ];
}

// The arguments of llvm-ar that archive `objects`, {name: bytes}, into `output`.
export const archiveArgs = (output, objects) => ['ar', 'rcs', output, ...Object.keys(objects)];
