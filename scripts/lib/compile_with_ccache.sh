#!/bin/sh
# The compiler launcher of the build: ccache, except that a precompiled header about to be made again
# is removed first. ccache preprocesses the new precompiled header with the old one still beside it;
# the preprocessor then reads the old one in place of the headers it was made from, and the cache
# hands back whatever that old one was once made into (in another clone sharing the cache, from other
# headers): a header the build has just changed, the generated message catalogue among them, would
# be missing from the new one.
previous=
for argument in "$@"; do
  if [ "$previous" = -o ]; then
    case "$argument" in *.gch) rm -f "$argument" ;; esac
  fi
  previous="$argument"
done
exec ccache "$@"
