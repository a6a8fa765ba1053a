# ccache's settings for this repository, sourced by scripts/build and the Windows cross-check. They
# are set here rather than in a machine's ccache configuration so that every machine (and CI) has
# them:
#   - paths below the repository become relative, so a clone in another folder hits what an earlier
#     clone compiled, and the working folder is left out of the hash;
#   - the precompiled headers are cacheable: their defines and time macros are trusted, and a header
#     the build has just written (the precompiled header itself, moc's output) is trusted by its
#     content rather than refused for its fresh time stamps.
# Settings a caller made itself win.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
