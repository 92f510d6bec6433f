# Shared by bench-real, dump-real and bench-compare (sourced, not run): the
# build of the real-image driver bench/java/BenchRealImages.java and its run.

# build_driver BUILD: builds the library, its Java archive and the driver in
# BUILD (Release), after installing missing packages; exits 2 on failure.
build_driver() {
  local root build=$1
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  "$root/scripts/install-deps" >&2
  mkdir -p "$build"
  {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVRO_JAVA=ON -DKELVRO_BENCH=ON &&
      cmake --build "$build" -j"${KELVRO_JOBS:-$(nproc)}" --target Kelvro kelvro_jar kelvro_bench_jar
  } >"$build/bench-real.log" 2>&1 || {
    echo "$(basename "$0"): the build failed; see $build/bench-real.log" >&2
    exit 2
  }
}

# default_images: ../shared/bench/real beside the project, or beside the main
# working tree when the project is a linked git worktree.
default_images() {
  local root main
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  main=$(dirname "$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || echo "$root/.git")")
  if [ ! -d "$root/../shared/bench/real" ] && [ -d "$main/../shared/bench/real" ]; then
    echo "$main/../shared/bench/real"
  else
    echo "$root/../shared/bench/real"
  fi
}

# run_driver BUILD LIB ARGS...: runs the driver built in BUILD against the
# library and Java archive in LIB (BUILD itself, or another commit's build),
# under the command in the array driver_wrap when one is set.
run_driver() {
  local build=$1 lib=$2 java
  shift 2
  java=$(sed -n 's/^Java_JAVA_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
  ${driver_wrap[@]+"${driver_wrap[@]}"} "${java:-java}" -Djava.awt.headless=true -Djava.library.path="$lib" \
    -cp "$lib/kelvro.jar:$build/kelvro-bench.jar" BenchRealImages "$@"
}
