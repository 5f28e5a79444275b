#!/bin/sh
# Cuts the operator's title bar images (/pc/images/memo_11.png to memo_13.png)
# from the Pickwren window artwork, so the pages served here look like the
# program's: 11 the left end with the logo and name, 12 the fill repeated
# across, 13 the close button. The output is committed; the build does not run
# this script. Needs ImageMagick 6 (Debian imagemagick).
set -eu

cd "$(dirname "$0")"
ART=../../../pickwren/resources/img

. ../../../scripts/imagemagick.sh

"$CONVERT" "$ART/331.gif" -crop 110x30+0+0 +repage -strip PNG8:images/memo_11.png
"$CONVERT" "$ART/329.gif" -crop 4x30+0+0 +repage -strip PNG8:images/memo_12.png
"$CONVERT" "$ART/330.gif" -strip PNG8:images/memo_13.png
