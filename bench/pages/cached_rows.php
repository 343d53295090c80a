<?php
$rows = [];
for ($i = 1; $i <= 200; ++$i) {
  $rows[] = ['id' => $i, 'name' => 'Item <' . $i . '> & "best"', 'price' => number_format($i * 1.25, 2)];
}
?>
<table>
<?php foreach ($rows as $row) { ?><tr><td><?= htmlspecialchars($row['id']) ?></td><td><?= htmlspecialchars($row['name']) ?></td><td><?= htmlspecialchars($row['price']) ?></td></tr>
<?php } ?></table>
