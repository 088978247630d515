#!/bin/sh
# The experiments of docs/transcripts.md, done by hand: each example built by the compiler alone
# and run under tools/roads, its road compared with the golden one (diff prints nothing when
# they agree); then the worked examples, a statement added to a copy of point/main.cpp and one
# to a copy of matrix/main.cpp. Run it at the top of the source tree, or of a copy of the
# installed documents, with gdb at hand:
#   sh examples/experiments.sh
set -e
# The matrix library but for its AVX2 kernel, which takes flags of its own; the product then
# takes its portable kernel.
matrix="matrix/matrix.cpp matrix/product/product.cpp matrix/product/cpu.cpp
  matrix/product/portable.cpp matrix/product/packed.cpp"
# g++ and clang++ run one statement of limits in two orders, so it has golden roads for each:
# -clang for clang++, which the preprocessor names.
clang="$(if c++ -dM -E -x c++ /dev/null | grep -q __clang__; then echo -clang; fi)"

c++ -std=c++20 -g -O0 -I matrix examples/matrixcopies.cpp examples/copy_only_matrix.cpp \
  $matrix -o matrixcopies
bash tools/roads ./matrixcopies | diff tests/golden/matrixcopies.roads -

c++ -std=c++20 -g -O0 -I point -I console examples/usualpoint.cpp examples/usual_point.cpp \
  point/point.cpp -o usualpoint
bash tools/roads ./usualpoint | diff tests/golden/usualpoint.roads -

c++ -std=c++20 -g -O0 -fno-elide-constructors -I matrix examples/noelide.cpp \
  examples/copy_only_matrix.cpp $matrix -o noelide
bash tools/roads ./noelide | diff tests/golden/noelide.roads -

c++ -std=c++20 -g -O0 examples/comparisons.cpp -o comparisons
bash tools/roads ./comparisons | diff tests/golden/comparisons.roads -

c++ -std=c++20 -g -O0 -I point -I console examples/streams.cpp examples/usual_point.cpp -o streams
bash tools/roads ./streams | diff tests/golden/streams.roads -

c++ -std=c++20 -g -O0 examples/input.cpp -o input
bash tools/roads ./input | diff tests/golden/input.roads -

c++ -std=c++20 -g -O0 examples/subscripts.cpp -o subscripts
bash tools/roads ./subscripts | diff tests/golden/subscripts.roads -

c++ -std=c++20 -g -O0 examples/calls.cpp -o calls
bash tools/roads ./calls | diff tests/golden/calls.roads -

c++ -std=c++20 -g -O0 examples/conversions.cpp -o conversions
bash tools/roads ./conversions | diff tests/golden/conversions.roads -

c++ -std=c++20 -g -O0 examples/pointers.cpp -o pointers
bash tools/roads ./pointers | diff tests/golden/pointers.roads -

c++ -std=c++20 -g -O0 -I matrix examples/rvalues.cpp examples/rvalue_sum.cpp $matrix -o rvalues
bash tools/roads ./rvalues | diff tests/golden/rvalues.roads -

c++ -std=c++20 -g -O0 -I matrix examples/limits.cpp examples/usual_point.cpp $matrix -o limits
bash tools/roads ./limits | diff tests/golden/limits$clang.roads -

c++ -std=c++20 -g -O0 -I matrix examples/growth.cpp $matrix -o growth
bash tools/roads ./growth | diff tests/golden/growth.roads -

c++ -std=c++20 -g -O0 examples/mytype.cpp examples/my_type.cpp -o mytype
bash tools/roads ./mytype | diff tests/golden/mytype.roads -

cp point/main.cpp minepoint.cpp
sed -i 's/^  p3.show(caption("-(1,-4)"));$/&\n  Point p4 = origin - -p1--;/' minepoint.cpp
c++ -std=c++20 -g -O0 -I point -I console minepoint.cpp point/point.cpp -o minepoint
bash tools/roads ./minepoint | diff tests/golden/minepoint.roads -

cp matrix/main.cpp mine.cpp
sed -i 's/^  e.show(caption("E=A\*B"));$/&\n  const Matrix f = b + a + a;/' mine.cpp
c++ -std=c++20 -g -O0 -I matrix -I console mine.cpp $matrix -o mine
bash tools/roads ./mine | diff tests/golden/mine.roads -
