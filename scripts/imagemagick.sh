# Sourced by the artwork scripts: sets CONVERT to ImageMagick's own convert.
# Another "convert" may come first on PATH; ImageMagick's is taken when it is there.
CONVERT=convert
for candidate in convert-im6.q16 /usr/bin/convert; do
    if command -v "$candidate" >/dev/null 2>&1 && "$candidate" -version 2>/dev/null | grep -q ImageMagick; then
        CONVERT=$candidate
        break
    fi
done
