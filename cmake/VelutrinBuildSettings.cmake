# Settings of the build: the program's identity and the hosts and keys a
# release is made with. Tests and developer builds use the harmless values
# below; a release build passes the real ones with -D.

set(VELUTRIN_VERSION "1.1.7" CACHE STRING "Program version")
set(VELUTRIN_BUILD_NUMBER "344" CACHE STRING "Program build number")
set(VELUTRIN_SERVICE_HOST "service.velutrin.test" CACHE STRING "Host of the maker's web service")
set(VELUTRIN_SITE_HOST "www.velutrin.test" CACHE STRING "Host of the maker's web site (sign-in and registration pages)")
set(VELUTRIN_GRAMMAR_HOST "api.languagetool.org" CACHE STRING "Host of the grammar service the correction falls back to")
set(VELUTRIN_MIRROR_PRIMARY_HOST "updates1.velutrin.test" CACHE STRING "First update and statistics mirror")
set(VELUTRIN_MIRROR_SECONDARY_HOST "updates2.velutrin.test" CACHE STRING "Second update and statistics mirror")
set(VELUTRIN_MODEL_DOWNLOAD_HOST "files.velutrin.test" CACHE STRING "Host of the speech model download")
set(VELUTRIN_UPDATE_PUBLIC_KEY "" CACHE STRING "Update signature verification key (minisign public key text)")

configure_file("${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in"
               "${CMAKE_BINARY_DIR}/generated/common/build_settings.h" @ONLY)
