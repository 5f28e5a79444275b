#!/bin/sh
# Draws the Pickwren bar bitmaps (317-320), the program icon (128) and the
# window images (328-331) beside this script. The bar bitmaps are 8-bit
# palette BMPs, as the bar loads them; the window images are GIFs. The output
# is committed; the build does not run this script. Needs ImageMagick 6
# (Debian imagemagick), the DejaVu fonts (fonts-dejavu-core) and the Nanum
# fonts (fonts-nanum) for the Korean label.
set -eu

cd "$(dirname "$0")"

. ../../scripts/imagemagick.sh

BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
HANGUL=/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf

# The bar: dark slate blue, lighter at the top. The logo is an amber disc.
BAR_TOP='#5a4fa6'
BAR_BOTTOM='#342b6e'
LOGO='#f0a030'
BEAK='#c86010'
FACE='#e8e8f4'

im() {
    "$CONVERT" "$@"
}

# $1 file, then drawing arguments: an uncompressed BMP with a palette. Colours
# are cut to 8 bits first, so a picture of at most 256 keeps them exactly and
# the faces drawn into the bar match the buttons' own.
bmp8() {
    out=$1
    shift
    im "$@" -strip -alpha off -depth 8 +dither -colors 256 -compress None "BMP3:$out"
}

gif() {
    out=$1
    shift
    im "$@" -strip "GIF:$out"
}

# $1 file, then drawing arguments: a 22 x 22 button face, a rounded key a
# shade lighter than the bar under it. Its corners are the bar's own rows at
# the buttons' height, so the bar keeps few enough colours for its palette.
face() {
    out=$1
    shift
    bmp8 "$out" -size 160x30 "gradient:$BAR_TOP-$BAR_BOTTOM" -crop 22x22+0+4 +repage \
        -fill '#6d63b8' -stroke '#8a82cc' -draw 'roundrectangle 0,0 21,21 4,4' -stroke none "$@"
}

# $1 file, then drawing arguments: a face with the loudspeaker, a box and a
# cone left of the middle.
speaker() {
    out=$1
    shift
    face "$out" -fill "$FACE" -draw 'rectangle 4,8 7,13' -draw 'polygon 7,8 12,4 12,17 7,13' "$@"
}

# 319: sound on, the loudspeaker with two waves.
speaker bmp/319.bmp -fill none -stroke "$FACE" -strokewidth 1.5 \
    -draw 'arc 10,7 16,14 -60,60' -draw 'arc 11,4 20,17 -60,60'

# 318: sound off, the loudspeaker under a red prohibition sign.
speaker bmp/318.bmp -fill none -stroke '#e04040' -strokewidth 2 \
    -draw 'circle 11,11 11,3' -draw 'line 5,5 17,17'

# 317: close all, two stacked windows with a red cross over them.
face bmp/317.bmp -fill '#8a82cc' -stroke "$FACE" -draw 'rectangle 7,4 18,13' \
    -fill '#6d63b8' -draw 'rectangle 3,8 14,17' -draw 'line 3,10 14,10' \
    -stroke '#e04040' -strokewidth 2.2 -draw 'line 7,7 16,16' -draw 'line 16,7 7,16'

# 320: the bar, with the logo and the name at the left and the two faces at
# the places the buttons take. The picture under the faces gets 160 colours of
# its own, which leaves the faces' colours room to stay exact in the palette.
bmp8 bmp/320.bmp \( -size 160x30 "gradient:$BAR_TOP-$BAR_BOTTOM" \
    -fill "$LOGO" -draw 'circle 15,15 15,6' \
    -fill '#ffffff' -draw 'circle 18,12 18,10' \
    -fill "$BEAK" -draw 'polygon 23,12 28,15 23,18' \
    -fill '#ffffff' -font "$BOLD" -pointsize 13 -draw "text 31,20 'Pickwren'" \
    -depth 8 +dither -colors 160 \) \
    bmp/319.bmp -geometry +106+4 -composite \
    bmp/317.bmp -geometry +133+4 -composite

# 128: the program icon, the logo alone.
im -size 32x32 xc:none \
    -fill "$BAR_BOTTOM" -draw 'roundrectangle 0,0 31,31 7,7' \
    -fill "$LOGO" -draw 'circle 16,16 16,5' \
    -fill '#ffffff' -draw 'circle 20,12 20,9' \
    -fill "$BEAK" -draw 'polygon 26,13 31,16 26,19' \
    -strip PNG32:icon/128.png

# 329: title bar fill, repeated across.
gif img/329.gif -size 30x30 "gradient:$BAR_TOP-$BAR_BOTTOM"

# 328: the notification window's logo and label.
gif img/328.gif -size 80x30 "gradient:$BAR_TOP-$BAR_BOTTOM" \
    -fill "$LOGO" -draw 'circle 14,15 14,7' \
    -fill '#ffffff' -draw 'circle 17,12 17,10' \
    -font "$HANGUL" -pointsize 13 -draw "text 28,20 '알림창'"

# 330: close button.
gif img/330.gif -size 30x30 "gradient:$BAR_TOP-$BAR_BOTTOM" \
    -fill '#c83c3c' -stroke '#e8a0a0' -draw 'roundrectangle 6,6 23,23 3,3' \
    -stroke '#ffffff' -strokewidth 2 -draw 'line 11,11 18,18' -draw 'line 18,11 11,18'

# 331: the full title bar with the logo and the product name.
gif img/331.gif -size 540x30 "gradient:$BAR_TOP-$BAR_BOTTOM" \
    -fill "$LOGO" -draw 'circle 15,15 15,6' \
    -fill '#ffffff' -draw 'circle 18,12 18,10' \
    -fill "$BEAK" -draw 'polygon 23,12 28,15 23,18' \
    -fill '#ffffff' -font "$BOLD" -pointsize 13 -draw "text 31,20 'Pickwren'"
