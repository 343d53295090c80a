<?php
// The same "button" as the autoimage renderer draws: "Order" at 12 pt in
// DejaVu Sans, measured, on a palette canvas with the transparent background,
// the face, the light and dark edges and the corners, written as PNG bytes.
// Prints the CPU microseconds per image over the run.
$font = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
$count = (int)($argv[1] ?? 2000);

function button($font) {
    $box = imagettfbbox(12, 0, $font, "\u{00C4}yder");
    $tw = max($box[0], $box[2], $box[4], $box[6]) - min($box[0], $box[2], $box[4], $box[6]);
    $th = max($box[1], $box[3], $box[5], $box[7]) - min($box[1], $box[3], $box[5], $box[7]);
    $w = $tw + 20;
    $h = $th + 6;
    $im = imagecreate($w, $h);
    $bg = imagecolorallocatealpha($im, 255, 255, 255, 127);
    imagecolorallocate($im, 255, 255, 255);
    $text = imagecolorallocate($im, 0, 0, 0);
    $face = imagecolorallocate($im, 192, 192, 192);
    imagefilledrectangle($im, 0, 0, $w - 1, $h - 1, $face);
    $light = imagecolorallocate($im, 217, 217, 217);
    $dark = imagecolorallocate($im, 64, 64, 64);
    imageline($im, 0, $h - 1, 0, 2, $light);
    imageline($im, 0, 2, 2, 0, $light);
    imageline($im, 2, 0, $w - 1, 0, $light);
    imageline($im, $w - 1, 1, $w - 1, $h - 2, $dark);
    imageline($im, $w - 1, $h - 2, $w - 2, $h - 1, $dark);
    imageline($im, $w - 2, $h - 1, 2, $h - 1, $dark);
    foreach ([[0, 1, 0, 0], [0, 0, 1, 0], [$w - 2, 0, $w - 1, 0], [$w - 1, 0, $w - 1, 1], [0, $h - 2, 0, $h - 1],
              [0, $h - 1, 1, $h - 1], [$w - 2, $h - 1, $w - 1, $h - 1], [$w - 1, $h - 1, $w - 1, $h - 2]] as $l) {
        imageline($im, $l[0], $l[1], $l[2], $l[3], $bg);
    }
    $x = intdiv($w - ($box[4] - $box[0]), 2) - $box[0];
    $y = intdiv($h - 2 + $box[1] - $box[5], 2) - $box[1];
    imagettftext($im, 12, 0, $x, $y, $text, $font, 'Order');
    ob_start();
    imagepng($im);
    $png = ob_get_clean();
    imagedestroy($im);
    return $png;
}

function cpu() {
    $u = getrusage();
    return $u['ru_utime.tv_sec'] * 1e6 + $u['ru_utime.tv_usec'] + $u['ru_stime.tv_sec'] * 1e6 + $u['ru_stime.tv_usec'];
}

button($font);  // the font loaded once, as a serving PHP has it
$start = cpu();
for ($i = 0; $i < $count; $i++) button($font);
printf("%.2f\n", (cpu() - $start) / $count);
