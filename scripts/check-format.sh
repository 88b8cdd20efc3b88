#!/bin/sh
# Checks that every C++ file of the checkout is as clang-format leaves it
# (the repository's .clang-format); names each file that is not and fails.
# `clang-format -i FILE` mends one.
set -eu
cd "$(dirname "$0")/.."
git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run --Werror
