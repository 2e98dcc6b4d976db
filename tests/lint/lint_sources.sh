#!/usr/bin/env bash
# GCC 12 destroys an awaited aggregate temporary twice (`co_await Awaiter{x}`), which frees what
# the awaiter holds under its owner. Awaiters get a constructor, or are named first.
set -u
root="$1"
hits=$(grep -rnE 'co_await[[:space:]]+[A-Za-z_][A-Za-z0-9_:<>]*[[:space:]]*\{' \
  "$root/app" "$root/engine" "$root/plugins" "$root/tests" --include='*.cpp' --include='*.h' 2>/dev/null)
if [ -n "$hits" ]; then
  echo "co_await of a braced temporary is miscompiled by GCC 12; give the awaiter a constructor or name it:"
  echo "$hits"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
