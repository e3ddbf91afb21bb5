# Script mode (cmake -DFILE=<executable> -P VelutrinProductRunpath.cmake): the
# shipped Linux executable looks for the libraries it ships with in its own
# folder, wherever that folder is copied, and in no folder of the build
# machine. The build's own executable keeps the build tree's search path.
file(RPATH_SET FILE "${FILE}" NEW_RPATH "$ORIGIN")
