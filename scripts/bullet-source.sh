# Sourced by the scripts that compile Bullet themselves (the browser build, the thread-safe physics
# measure): fetch_bullet_source DIR TAG unpacks Debian's Bullet source package into DIR once,
# adding deb-src lines to apt's sources when there are none. Messages start with TAG.
fetch_bullet_source() {
  local dir=$1 tag=$2 sudo="" need_update=0
  [ -d "$dir/src/BulletDynamics" ] && return 0
  if ! apt-get source --help >/dev/null 2>&1; then echo "$tag: apt-get source is not available"; return 1; fi
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "$tag: adding deb-src lines so Debian's Bullet source can be fetched"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      $sudo sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $sudo tee -a /etc/apt/sources.list >/dev/null
    fi
    need_update=1
  fi
  if [ $need_update = 1 ] || ! apt-cache showsrc bullet >/dev/null 2>&1; then
    $sudo apt-get update -qq
  fi
  rm -rf "$dir.fetch" && mkdir -p "$dir.fetch"
  (cd "$dir.fetch" && apt-get source --download-only -qq bullet >/dev/null &&
    dpkg-source --no-check -x ./*.dsc src >/dev/null) || return 1
  rm -rf "$dir" && mv "$dir.fetch/src" "$dir" && rm -rf "$dir.fetch"
}
