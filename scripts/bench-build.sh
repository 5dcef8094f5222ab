# Builds one target of the optimised benchmark build (-DTIRALO_BENCH=ON) in $build
# (TIRALO_BENCH_BUILD_DIR, default build-bench), installing the Debian packages it needs first.
# Sourced by the benchmark scripts after they set $root.
. "$root/scripts/deps.sh"

tiralo_build_bench_target() {
    tiralo_install_packages "${TIRALO_BUILD_PACKAGES[@]}"
    build=${TIRALO_BENCH_BUILD_DIR:-$root/build-bench}
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTIRALO_BENCH=ON >/dev/null
    cmake --build "$build" -j "$(nproc)" --target "$1"
}
