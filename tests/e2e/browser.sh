# Shared steps of the checks that render a report in headless Chromium: finding the browser
# and running it with a profile of the check's own. Needs: work (the check's folder), fail.

browser=$(command -v chromium-headless-shell || command -v chromium) ||
    fail "no headless Chromium (scripts/install-deps.sh installs chromium-headless-shell)"

run_browser() {
    timeout 90 "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars \
        --user-data-dir="$work/profile" --no-first-run "$@" 2>>"$work/browser.log"
}
