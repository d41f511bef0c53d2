#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the whole suite, the soak run's short
# form, the suite again under AddressSanitizer/UndefinedBehaviorSanitizer (but the soak run, whose
# memory figures mean nothing there), the stress tests under ThreadSanitizer, and each fuzz
# target for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

echo "== build and test =="
./scripts/build.sh release
./scripts/check_layers.sh
ctest --test-dir build --output-on-failure -j "$(nproc)" -LE soak

echo "== soak, short form (60 s of audio; the README has the long form) =="
ctest --test-dir build --output-on-failure -L soak

echo "== address and undefined-behaviour sanitizers =="
./scripts/build.sh asan
ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -LE soak

echo "== thread sanitizer stress tests =="
./scripts/build.sh tsan stress_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -L tsan

./scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
echo "== all tests passed =="
