<?php
function catalog_row($id, $name, $kind) {
?><tr class="<?= htmlspecialchars($kind) ?>"><td><?= htmlspecialchars($id) ?></td><td><?= htmlspecialchars($name) ?></td></tr>
<?php
}
